/*
 * Pins down CString by exact results: searching and slicing, comparison, edits in place,
 * tokenizing, formatting and direct access to the buffer.
 */
#include <platform/cstring.h>

#include <gtest/gtest.h>

TEST(CString, SearchesAndSlices) {
    const CString s("Content-Type: text/html");
    EXPECT_EQ(s.Find(':'), 12);
    EXPECT_EQ(s.Find("text"), 14);
    // The search starts at index 15, just past the match at 14, so it finds nothing.
    EXPECT_EQ(s.Find("text", 15), -1);
    EXPECT_EQ(s.ReverseFind('t'), 20);
    EXPECT_EQ(s.Left(12), "Content-Type");
    EXPECT_EQ(s.Mid(14), "text/html");
    EXPECT_EQ(s.Mid(14, 4), "text");
    EXPECT_EQ(s.Right(4), "html");
    // Lengths and positions past the end are clamped, not refused.
    EXPECT_EQ(s.Left(100), s);
    EXPECT_EQ(s.Mid(100), "");
    EXPECT_EQ(s.SpanExcluding(":"), "Content-Type");
}

TEST(CString, ComparesByteWiseOrFoldingAsciiCase) {
    EXPECT_EQ(CString("abc").Compare("abd"), -1);
    EXPECT_EQ(CString("abc").Compare("abc"), 0);
    EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
    EXPECT_TRUE("abc" == CString("abc"));
    EXPECT_TRUE(CString("abc") != "ABC");
    EXPECT_EQ(CString(static_cast<const char*>(nullptr)), "");
}

TEST(CString, EditsInPlace) {
    CString s("  a,b,,c  ");
    s.Trim();
    EXPECT_EQ(s, "a,b,,c");
    EXPECT_EQ(s.Replace(",", ";;"), 3);
    EXPECT_EQ(s, "a;;b;;;;c");
    EXPECT_EQ(s.Remove(';'), 6);
    EXPECT_EQ(s, "abc");
    s.MakeUpper();
    EXPECT_EQ(s, "ABC");
    // Insert gives "AxBC"; Delete without a count then removes one character, the A.
    s.Insert(1, "x");
    s.Delete(0);
    EXPECT_EQ(s, "xBC");
}

TEST(CString, TokenizesSkippingEmptyFields) {
    const CString s("GET /index.html  HTTP/1.0");
    int at = 0;
    std::vector<std::string> tokens;
    // Tokenize moves `at` forward and sets it to -1 once no token is left, so `at` is tested
    // before t is used.
    for (CString t = s.Tokenize(" ", at); at != -1; t = s.Tokenize(" ", at))
        tokens.push_back(t.str());
    EXPECT_EQ(tokens, (std::vector<std::string>{"GET", "/index.html", "HTTP/1.0"}));
}

TEST(CString, FormatsAndExposesItsBuffer) {
    CString s;
    s.Format("%s %s %s", "GET", "/", "HTTP/1.0");
    EXPECT_EQ(s, "GET / HTTP/1.0");
    s.AppendFormat(" %d", 404);
    EXPECT_EQ(s, "GET / HTTP/1.0 404");

    CString b;
    std::strcpy(b.GetBuffer(16), "short");
    // Without a length, ReleaseBuffer measures up to the NUL that strcpy wrote.
    b.ReleaseBuffer();
    EXPECT_EQ(b.GetLength(), 5);
    // GetBuffer keeps the present text: "short" becomes "shXrt", and the explicit length 3 then
    // cuts it.
    b.GetBuffer(8)[2] = 'X';
    b.ReleaseBuffer(3);
    EXPECT_EQ(b, "shX");
}
