// For the test programs that run NTLM exchanges through GSSAPI: the NTLMSSP
// mechanism (gss-ntlmssp) fetches digests from OpenSSL and never frees them.
// Those blocks are the library's, not ours, so the leak checker is told to
// pass over stacks through the mechanism; it needs the full unwinder to see
// them, since OpenSSL is built without frame pointers. Add this file to the
// program's sources (a library member would not be linked in).

extern "C" {

__attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

__attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:gssntlmssp.so\n";
}

} // extern "C"
