-- wrk script of the whole-path benchmark: every request names its URL in
-- absolute form (VXBENCH_URL), as a browser's request to a proxy does, and
-- asks for the connection to close after it, so each request has a
-- connection of its own. At the end one line holds the figures the driver
-- reads, latencies in microseconds.
wrk.method = "GET"
wrk.path = os.getenv("VXBENCH_URL")
wrk.headers["Connection"] = "close"

function done(summary, latency, requests)
    local errors = summary.errors
    io.write(string.format(
        "VXBENCH requests=%d bytes=%d duration_us=%d errors=%d status_errors=%d p50_us=%d p99_us=%d\n",
        summary.requests, summary.bytes, summary.duration,
        errors.connect + errors.read + errors.write + errors.timeout, errors.status,
        latency:percentile(50), latency:percentile(99)))
end
