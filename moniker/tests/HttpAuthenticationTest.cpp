// HTTP authentication against a real Apache: NTLM through the security
// provider and Basic with the password dialogs answered by a test's prompt
// provider.
#include "moniker/AuthChallenge.h"
#include "moniker/SSPIManager.h"

#include "tests/support/vxtest_apache_origin.h"

#include <platform/ui.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One keep-alive connection to the origin, a request at a time.
class HttpConnection {
public:
    HttpConnection(const std::string& address, std::uint16_t port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in endpoint{};
        endpoint.sin_family = AF_INET;
        endpoint.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr);
        timeval bound{30, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&endpoint), sizeof endpoint) == 0;
    }
    ~HttpConnection() { close(m_fd); }

    struct Response {
        int status = 0;
        std::vector<std::string> challenges;
    };

    Response Get(const std::string& path, const std::string& host, const std::string& authorization = {}) {
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
        if (!authorization.empty())
            request += "Authorization: " + authorization + "\r\n";
        request += "\r\n";
        Response response;
        if (!m_connected ||
            send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return response;
        size_t headEnd;
        while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!Receive())
                return response;
        std::istringstream head(m_buffer.substr(0, headEnd));
        std::string line;
        std::getline(head, line);
        response.status = std::stoi(line.substr(9, 3));
        size_t contentLength = 0;
        while (std::getline(head, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t colon = line.find(':');
            const std::string name = line.substr(0, colon);
            const std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
            if (strcasecmp(name.c_str(), "WWW-Authenticate") == 0)
                response.challenges.push_back(value);
            else if (strcasecmp(name.c_str(), "Content-Length") == 0)
                contentLength = std::stoul(value);
        }
        while (m_buffer.size() < headEnd + 4 + contentLength)
            if (!Receive())
                return response;
        m_buffer.erase(0, headEnd + 4 + contentLength);
        return response;
    }

private:
    bool Receive() {
        char chunk[4096];
        const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int m_fd;
    bool m_connected = false;
    std::string m_buffer;
};

struct Answer {
    bool ok = true;
    std::string user, password, domain;
    BOOL save = FALSE;
};

// Answers the password dialogs in order and records what they showed.
class ScriptedPrompts : public IVxPromptProvider {
public:
    INT_PTR Prompt(VXPROMPT& prompt, HANDLE) override {
        std::lock_guard lock(m_mutex);
        m_asked.push_back(prompt);
        if (m_answers.empty() || !m_answers.front().ok) {
            if (!m_answers.empty())
                m_answers.pop_front();
            return IDCANCEL;
        }
        const Answer answer = m_answers.front();
        m_answers.pop_front();
        prompt.sUser = answer.user;
        prompt.sPassword = answer.password;
        prompt.sDomain = answer.domain;
        prompt.bSave = answer.save;
        return IDOK;
    }
    void Push(Answer answer) {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(std::move(answer));
    }
    std::vector<VXPROMPT> Asked() {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    std::mutex m_mutex;
    std::deque<Answer> m_answers;
    std::vector<VXPROMPT> m_asked;
};

const Answer kCancel{false, "", "", "", FALSE};

class HttpAuthentication : public testing::Test {
protected:
    void SetUp() override { VxSetPromptProvider(m_prompts); }
    void TearDown() override { VxSetPromptProvider(nullptr); }

    std::shared_ptr<ScriptedPrompts> m_prompts = std::make_shared<ScriptedPrompts>();
};

const std::vector<vxtest::ApacheAccount> kBasicAccounts = {{"bob", "pw2", ""}};
const std::vector<vxtest::ApacheAccount> kNtlmAccounts = {{"alice", "secret1", "VXDOM"}};

// One NTLM exchange on the connection: the status of the third request.
int AuthenticateWithNtlm(CSSPIManager& manager, HttpConnection& connection, const std::string& host,
                         std::string* authenticate = nullptr, CClientAuth** used = nullptr) {
    const std::string path = "/ntlm/index.html";
    HttpConnection::Response response = connection.Get(path, host);
    EXPECT_EQ(response.status, 401);
    CClientAuth* client = nullptr;
    std::string auth;
    EXPECT_EQ(manager.InitAndGetAuthString(&client, SelectChallenge(response.challenges), auth, host, ""),
              S_OK);
    EXPECT_EQ(auth.rfind("NTLM ", 0), 0u) << auth;
    response = connection.Get(path, host, auth);
    const std::string challenge = SelectChallenge(response.challenges);
    EXPECT_EQ(challenge.rfind("NTLM ", 0), 0u) << challenge;
    EXPECT_EQ(manager.InitAndGetAuthString(&client, challenge, auth, host, ""), S_OK);
    if (authenticate)
        *authenticate = auth;
    if (used)
        *used = client;
    return connection.Get(path, host, auth).status;
}

} // namespace

TEST_F(HttpAuthentication, NtlmCompletesOnOneConnectionAfterTheNegotiateChallenge) {
    vxtest::ApacheOrigin origin(kBasicAccounts, kNtlmAccounts);
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    origin.WriteFile("/index.html", "hello");
    const std::string host = origin.Authority();
    CSSPIManager manager;

    HttpConnection first("127.0.0.1", origin.Port());
    const HttpConnection::Response challenge = first.Get("/ntlm/index.html", host);
    ASSERT_EQ(challenge.challenges, (std::vector<std::string>{"Negotiate", "NTLM"}))
        << "the server names Negotiate first";

    m_prompts->Push({true, "alice", "secret1", "VXDOM", FALSE});
    std::string authenticate;
    EXPECT_EQ(AuthenticateWithNtlm(manager, first, host, &authenticate), 200);
    const std::vector<VXPROMPT> asked = m_prompts->Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].nDialogId, 102u);
    EXPECT_EQ(asked[0].sSite, "127.0.0.1");

    // The exchange is bound to its connection.
    HttpConnection other("127.0.0.1", origin.Port());
    EXPECT_EQ(other.Get("/ntlm/index.html", host, authenticate).status, 401);
    // A later exchange with the host takes the identity typed before.
    EXPECT_EQ(AuthenticateWithNtlm(manager, other, host), 200);
    EXPECT_EQ(m_prompts->Asked().size(), 1u);
    // Nothing is sent ahead to another host, and nobody is asked for it.
    std::string preemptive;
    EXPECT_EQ(manager.GetAuthString("127.0.0.2:80", preemptive, "", ""), S_OK);
    EXPECT_EQ(preemptive, "");
    EXPECT_EQ(m_prompts->Asked().size(), 1u);
}

TEST_F(HttpAuthentication, NtlmWithAWrongPasswordIsRefusedAndAsksAgainOnceForgotten) {
    vxtest::ApacheOrigin origin(kBasicAccounts, kNtlmAccounts);
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    origin.WriteFile("/index.html", "hello");
    CSSPIManager manager;
    m_prompts->Push({true, "alice", "wrong", "VXDOM", FALSE});
    HttpConnection connection("127.0.0.1", origin.Port());
    CClientAuth* client = nullptr;
    EXPECT_EQ(AuthenticateWithNtlm(manager, connection, origin.Authority(), nullptr, &client), 401);
    // Forgotten after the refusal: the next exchange asks again.
    manager.RemoveCredential(client);
    m_prompts->Push({true, "alice", "secret1", "VXDOM", FALSE});
    HttpConnection again("127.0.0.1", origin.Port());
    EXPECT_EQ(AuthenticateWithNtlm(manager, again, origin.Authority()), 200);
    EXPECT_EQ(m_prompts->Asked().size(), 2u);
    std::string auth;

    // A cancelled dialog gives no text.
    const HttpConnection::Response response = connection.Get("/ntlm/index.html", origin.Authority());
    m_prompts->Push(kCancel);
    CSSPIManager fresh;
    EXPECT_EQ(fresh.InitAndGetAuthString(&client, SelectChallenge(response.challenges), auth,
                                         origin.Authority(), ""),
              S_FALSE);
    EXPECT_EQ(auth, "");
}

TEST_F(HttpAuthentication, BasicGoesOnlyToTheHostThatAskedForTheRealm) {
    vxtest::ApacheOrigin origin(kBasicAccounts, {}, "127.0.0.1");
    vxtest::ApacheOrigin sameRealmElsewhere({{"bob", "other", ""}}, {}, "127.0.0.2");
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    ASSERT_NE(sameRealmElsewhere.Port(), 0) << sameRealmElsewhere.Problem();
    origin.WriteFile("/index.html", "hello");
    sameRealmElsewhere.WriteFile("/index.html", "hello");
    CSSPIManager manager;

    HttpConnection connection("127.0.0.1", origin.Port());
    HttpConnection::Response response = connection.Get("/basic/index.html", origin.Authority());
    ASSERT_EQ(response.status, 401);
    const std::string challenge = SelectChallenge(response.challenges);
    EXPECT_EQ(challenge, "Basic realm=\"Members\"");

    m_prompts->Push({true, "bob", "wrong", "", TRUE});
    CClientAuth* client = nullptr;
    std::string auth;
    EXPECT_EQ(manager.InitAndGetAuthString(&client, challenge, auth, origin.Authority(), ""), S_OK);
    EXPECT_EQ(connection.Get("/basic/index.html", origin.Authority(), auth).status, 401);
    // A repeated challenge after the credential went: forgotten, asked again
    // with what was saved.
    manager.RemoveCredential(client);
    m_prompts->Push({true, "bob", "pw2", "", TRUE});
    EXPECT_EQ(manager.InitAndGetAuthString(&client, challenge, auth, origin.Authority(), ""), S_OK);
    EXPECT_EQ(auth, "Basic Ym9iOnB3Mg==");
    EXPECT_EQ(connection.Get("/basic/index.html", origin.Authority(), auth).status, 200);
    std::vector<VXPROMPT> asked = m_prompts->Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].nDialogId, 103u);
    EXPECT_EQ(asked[0].sSite, "127.0.0.1");
    EXPECT_EQ(asked[0].sRealm, "members");
    EXPECT_EQ(asked[1].sUser, "bob");
    EXPECT_EQ(asked[1].sPassword, "wrong");
    EXPECT_TRUE(asked[1].bSave);

    // Sent ahead to the same host (any port), never to another host of the
    // same realm.
    std::string preemptive;
    EXPECT_EQ(manager.GetAuthString("127.0.0.1:1", preemptive, "", ""), S_OK);
    EXPECT_EQ(preemptive, auth);
    std::string elsewhere;
    EXPECT_EQ(manager.GetAuthString(sameRealmElsewhere.Authority(), elsewhere, "", ""), S_OK);
    EXPECT_EQ(elsewhere, "");
    // Its own challenge asks the user afresh, with nothing filled in.
    HttpConnection second("127.0.0.2", sameRealmElsewhere.Port());
    response = second.Get("/basic/index.html", sameRealmElsewhere.Authority());
    m_prompts->Push(kCancel);
    CClientAuth* otherClient = nullptr;
    EXPECT_EQ(manager.InitAndGetAuthString(&otherClient, SelectChallenge(response.challenges), elsewhere,
                                           sameRealmElsewhere.Authority(), ""),
              S_FALSE);
    EXPECT_EQ(elsewhere, "");
    asked = m_prompts->Asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].sSite, "127.0.0.2");
    EXPECT_EQ(asked[2].sUser, "");
    EXPECT_EQ(asked[2].sPassword, "");
}

TEST_F(HttpAuthentication, AnswersOnlyTheChallengesItUnderstands) {
    CSSPIManager manager;
    const struct {
        const char* challenge;
        HRESULT result;
        size_t prompts;
    } cases[] = {
        {"Basic", S_FALSE, 0},  // no realm: nobody asked
        {"Negotiate", S_OK, 0}, // not answered
        {"Digest realm=\"x\"", S_OK, 0},
        {"NTLM !!notbase64", S_OK, 0},         // no exchange of this request to go on with
        {"basic realm=\"Lower\"", S_FALSE, 1}, // scheme names ignore case; the dialog is cancelled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.challenge);
        CClientAuth* client = nullptr;
        std::string auth = "unchanged";
        EXPECT_EQ(manager.InitAndGetAuthString(&client, c.challenge, auth, "www.example.test", ""), c.result);
        EXPECT_EQ(auth, "unchanged");
        EXPECT_EQ(m_prompts->Asked().size(), c.prompts);
    }
}

TEST(AuthChallenge, PicksNtlmAmongAllLinesAndReadsTheRealmParameter) {
    EXPECT_EQ(SelectChallenge({"Negotiate", "NTLM"}), "NTLM");
    EXPECT_EQ(SelectChallenge({"Basic realm=\"a\"", "Negotiate", "NTLM TlRMTVNTUAACAAAA"}),
              "NTLM TlRMTVNTUAACAAAA");
    EXPECT_EQ(SelectChallenge({"Negotiate", "Basic realm=\"a\""}), "Basic realm=\"a\"");
    EXPECT_EQ(SelectChallenge({"Negotiate", "Digest realm=\"a\""}), "");
    EXPECT_EQ(SelectChallenge({}), "");

    const struct {
        const char* challenge;
        const char* realm;
    } cases[] = {
        {"Basic realm=\"Members\"", "members"},
        {"Basic realm=Members", "members"},
        {"Basic charset=\"UTF-8\", realm=\"Staff Only\"", "staff only"},
        {"Basic REALM=\"a \\\"q\\\" b\"", "a \"q\" b"},
        {"Basic realm=\"unclosed", ""},
        {"Basic", ""},
        {"Basic realm", ""},
        {"Basic foo=bar baz realm=x", ""},
        {"Basic realm=\"x\"junk", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.challenge);
        EXPECT_EQ(GetBasicRealm(c.challenge), c.realm);
    }
}
