/*
 * Runs a small HTTP/1.1 server on one background thread that serves the status page, /status.json
 * and /metrics. Start binds a non-blocking listener and an eventfd, then launches Run. Run polls
 * the wake descriptor, the listener and every connection, and moves each connection through
 * reading, writing and draining until it closes or its deadline passes. Publish and PublishMetrics
 * may be called from any thread: they swap in a new shared document under m_documentMutex, and
 * Answer takes its own reference to the current one. Stop signals the eventfd and joins the thread
 * before closing descriptors.
 */
#include "statuspage/CStatusPageServer.h"

#include "statuspage/CHttpRequestHead.h"
#include "statuspage/CPrometheusText.h"
#include "statuspage/CStatusPageHtml.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// After an answer that ends the connection, what the client still sends is
// read and dropped for this long, up to this many bytes: closing with unread
// bytes would reset the connection and could take the answer with it.
constexpr auto kDrainTime = std::chrono::seconds(1);
// Once a closing connection has read more than 64 KiB, it is closed at once even if its drain time
// has not run out.
constexpr size_t kMaxDrainBytes = 64 * 1024;
// A listener that fails for want of descriptors stays readable: it rests
// this long instead of spinning.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// Gives the address as text: dotted IPv4, an IPv4-mapped IPv6 address as its IPv4 form, and other
// IPv6 addresses through UrlHost. Any other family gives an empty string.
std::string AddressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                  sizeof text);
        return text;
    }
    if (address.ss_family != AF_INET6) return text;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    // An IPv4 client of a dual-stack listener is the IPv4 address it is.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        // In a v4-mapped address, the IPv4 address is the last four of the sixteen bytes, starting
        // at index 12.
        inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
        return text;
    }
    inet_ntop(AF_INET6, &v6, text, sizeof text);
    return UrlHost(text);
}

// Any family other than AF_INET6 is read as sockaddr_in.
int PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// Content-Length is always the body's size, even when headOnly drops the body, so a HEAD request
// gets the same headers as GET. extraHeader must be whole header lines ending in CRLF, such as
// "Allow: GET, HEAD\r\n". When close is set, "Connection: close" is the last header before the
// blank line.
std::string Response(int status, const char* reason, bool close, const char* contentType,
                     std::string_view body, bool headOnly, const char* extraHeader = "") {
    std::string response =
        "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + contentType +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nCache-Control: no-store\r\n" +
        extraHeader + (close ? "Connection: close\r\n\r\n" : "\r\n");
    if (!headOnly) response += body;
    return response;
}

// Refusals always end the connection. The body is the reason phrase and a line feed: "Bad
// Request\n" gives a Content-Length of 12.
std::string Refusal(int status, const char* reason, const char* extraHeader = "") {
    return Response(status, reason, true, "text/plain; charset=utf-8", std::string(reason) + "\n",
                    false, extraHeader);
}

}  // namespace

// Each connection runs Reading → Writing, then back to Reading for keep-alive, or on to Draining,
// and finally Closed. deadline is the idle limit while reading or writing and the drain limit
// while draining. Run drops the connection once the deadline passes or the state is Closed.
struct CStatusPageServer::CConnection {
    enum class EState { Reading, Writing, Draining, Closed };

    CFileDescriptor fd;
    std::string peer;   // the client's address
    std::string local;  // the address it reached, as a Host header names it
    EState state = EState::Reading;
    Clock::time_point deadline;
    // Read never lets input grow past the limit plus one byte. That one extra byte is enough for
    // AnswerWhatArrived to tell that a head has no end within kMaxRequestBytes.
    std::string input;       // at most kMaxRequestBytes + 1
    size_t headScanned = 0;  // bytes of `input` known to hold no head's end
    std::string output;
    size_t written = 0;
    bool closeAfterAnswer = false;
    bool inputEnded = false;
    size_t drained = 0;
};

// /status.json answers "{}" and /metrics answers an empty body until the first Publish or
// PublishMetrics call.
CStatusPageServer::CStatusPageServer()
    : m_document(std::make_shared<const std::string>("{}")),
      m_metrics(std::make_shared<const std::string>()) {}

CStatusPageServer::~CStatusPageServer() { Stop(); }

// Start first stops any running server, so calling it again rebinds. Each address getaddrinfo
// returns is tried in turn until one takes SO_REUSEADDR, bind and listen. The errno of the last
// failure goes into the error text if none succeeds.
bool CStatusPageServer::Start(const std::string& address, int port, std::string& error,
                              const std::vector<std::string>& hostNames) {
    Stop();
    const std::string where = UrlHost(address) + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // An empty address with AI_PASSIVE gives the wildcard addresses, so the server listens on
    // every interface.
    const int resolved = getaddrinfo(address.empty() ? nullptr : address.c_str(),
                                     std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) {
        error = "cannot listen on " + where + " (" + gai_strerror(resolved) + ")";
        return false;
    }
    CFileDescriptor listener;
    int reason = 0;
    for (const addrinfo* candidate = found; candidate && !listener.IsOpen();
         candidate = candidate->ai_next) {
        CFileDescriptor socket(::socket(candidate->ai_family,
                                        candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                        candidate->ai_protocol));
        // SO_REUSEADDR lets a restart take the port at once; never
        // SO_REUSEPORT, which would let a second Tarvex share the port and
        // answer half the requests with its own state.
        const int yes = 1;
        if (socket.IsOpen() &&
            setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
            bind(socket.Get(), candidate->ai_addr, candidate->ai_addrlen) == 0 &&
            listen(socket.Get(), SOMAXCONN) == 0)
            listener = std::move(socket);
        else
            reason = errno;
    }
    freeaddrinfo(found);
    // Stop writes to this eventfd to wake Run's poll.
    CFileDescriptor wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (listener.IsOpen() && !wake.IsOpen()) reason = errno;
    if (!listener.IsOpen() || !wake.IsOpen()) {
        error = "cannot listen on " + where +
                (reason ? std::string(" (") + std::strerror(reason) + ")" : std::string());
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // The port is read back from the bound socket, so port 0 gives the one the system chose, and
    // Url reports it.
    getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&bound), &length);

    m_listener = std::move(listener);
    m_wake = std::move(wake);
    m_address = address;
    m_hosts.emplace(address, hostNames);
    m_port = PortOf(bound);
    m_stopping = false;
    // All members are set before the thread starts, so Run and Answer never see them half-built.
    m_thread = std::thread([this] { Run(); });
    return true;
}

// Does nothing unless the thread is running. Stop must join before closing the listener and the
// eventfd, so that Run never polls a descriptor that has been closed. Connections live inside Run
// and are freed when it returns.
void CStatusPageServer::Stop() {
    if (!m_thread.joinable()) return;
    m_stopping = true;
    const uint64_t one = 1;
    // Cannot fail: the counter is far from its maximum.
    [[maybe_unused]] const ssize_t woken = write(m_wake.Get(), &one, sizeof one);
    m_thread.join();
    m_listener.Close();
    m_wake.Close();
    m_hosts.reset();
    m_port = 0;
}

// Empty while the server is not running, because Stop resets m_port to 0.
std::string CStatusPageServer::Url() const {
    if (m_port == 0) return {};
    return "http://" + UrlHost(m_address) + ":" + std::to_string(m_port) + "/";
}

// The new string is built outside the lock, so the lock only covers a pointer swap. An answer
// being formed keeps the old document alive through its own shared_ptr.
void CStatusPageServer::Publish(std::string json) {
    auto document = std::make_shared<const std::string>(std::move(json));
    std::lock_guard<std::mutex> lock(m_documentMutex);
    m_document = std::move(document);
}

void CStatusPageServer::PublishMetrics(std::string metrics) {
    auto document = std::make_shared<const std::string>(std::move(metrics));
    std::lock_guard<std::mutex> lock(m_documentMutex);
    m_metrics = std::move(document);
}

// `which` is one of the two document members; copying it under the lock gives the caller a
// reference that a later Publish cannot free.
std::shared_ptr<const std::string> CStatusPageServer::Document(
    const std::shared_ptr<const std::string>& which) const {
    std::lock_guard<std::mutex> lock(m_documentMutex);
    return which;
}

// poll slot 0 is the eventfd, slot 1 the listener (or -1, which poll skips, while not accepting),
// and connection i is slot i + 2. The timeout is the time to the earliest deadline or to the end
// of the accept pause, rounded up: 2.3 ms waits 3 ms, so poll never wakes just before a deadline.
// Without any deadline, it waits indefinitely.
void CStatusPageServer::Run() {
    using EState = CConnection::EState;
    std::vector<std::unique_ptr<CConnection>> connections;
    std::vector<pollfd> polled;
    Clock::time_point acceptPausedUntil;
    while (!m_stopping.load()) {
        const bool paused = Clock::now() < acceptPausedUntil;
        // At kMaxConnections, the listener is left out of the poll until a connection ends.
        const bool accepting = connections.size() < static_cast<size_t>(kMaxConnections) && !paused;
        Clock::time_point next = paused ? acceptPausedUntil : Clock::time_point::max();
        polled.clear();
        polled.push_back({m_wake.Get(), POLLIN, 0});
        polled.push_back({accepting ? m_listener.Get() : -1, POLLIN, 0});
        for (const auto& connection : connections) {
            const short events = connection->state == EState::Writing ? POLLOUT : POLLIN;
            polled.push_back({connection->fd.Get(), events, 0});
            next = std::min(next, connection->deadline);
        }
        int timeoutMs = -1;
        if (next != Clock::time_point::max())
            timeoutMs = static_cast<int>(std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
        if (poll(polled.data(), polled.size(), timeoutMs) < 0) continue;  // EINTR
        // A readable eventfd means Stop was called; the loop ends without reading the counter.
        if (polled[0].revents) break;

        // Connections that Accept adds in this round have no poll result yet, so only the ones
        // that were polled are handled.
        const size_t polledConnections = connections.size();
        if (polled[1].revents && !Accept(connections))
            acceptPausedUntil = Clock::now() + kAcceptPause;
        for (size_t i = 0; i < polledConnections; ++i) {
            CConnection& connection = *connections[i];
            const short events = polled[i + 2].revents;
            if (events == 0) continue;
            if (connection.state == EState::Reading) {
                Read(connection);
            } else if (connection.state == EState::Draining) {
                Drain(connection);
            } else if (connection.state == EState::Writing) {
                Write(connection);
                // A finished keep-alive answer puts the connection back into Reading, and requests
                // already buffered behind it are answered at once.
                AnswerWhatArrived(connection);
            }
        }
        const Clock::time_point now = Clock::now();
        // Closed connections and those past their deadline are removed here, which frees them.
        std::erase_if(connections, [now](const std::unique_ptr<CConnection>& connection) {
            return connection->state == EState::Closed || now >= connection->deadline;
        });
    }
}

// Takes at most kMaxConnections clients per call and stops when the table is full. An empty
// backlog, EINTR or a client that aborted returns true. Any other failure, such as running out of
// descriptors, returns false, and Run then pauses accepting for kAcceptPause.
bool CStatusPageServer::Accept(std::vector<std::unique_ptr<CConnection>>& connections) {
    // A flood of refused clients gives the others their turn after a round.
    for (int taken = 0;
         taken < kMaxConnections && connections.size() < static_cast<size_t>(kMaxConnections);
         ++taken) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        CFileDescriptor socket(accept4(m_listener.Get(), reinterpret_cast<sockaddr*>(&peer),
                                       &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.IsOpen()) {
            // A client gone before it was taken is no fault of the listener.
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ||
                   errno == ECONNABORTED;
        }
        auto connection = std::make_unique<CConnection>();
        connection->peer = AddressText(peer);
        const auto sameAddress = std::count_if(connections.begin(), connections.end(),
                                               [&](const std::unique_ptr<CConnection>& other) {
                                                   return other->peer == connection->peer;
                                               });
        // Refused by closing it: one address cannot take every connection.
        if (sameAddress >= kMaxConnectionsPerAddress) continue;
        sockaddr_storage local{};
        length = sizeof local;
        getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&local), &length);
        connection->local = AddressText(local);
        // Answers leave in one write each; none waits for the client's ACK.
        const int yes = 1;
        setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        connection->fd = std::move(socket);
        connection->deadline = Clock::now() + std::chrono::seconds(kIdleSeconds);
        connections.push_back(std::move(connection));
    }
    return true;
}

void CStatusPageServer::Read(CConnection& connection) {
    // One byte past the limit is enough to know that a head is too long.
    char buffer[4096];
    // room is what is left before the limit plus one byte. Reading never takes more than that, so
    // input stays bounded.
    const size_t room = kMaxRequestBytes + 1 - connection.input.size();
    const ssize_t count = recv(connection.fd.Get(), buffer, std::min(sizeof buffer, room), 0);
    if (count < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            connection.state = CConnection::EState::Closed;
        return;
    }
    // A read of 0 bytes means the client has shut its sending side. Requests that are already
    // complete are still answered.
    if (count == 0)
        connection.inputEnded = true;
    else
        connection.input.append(buffer, static_cast<size_t>(count));
    AnswerWhatArrived(connection);
}

// Loops while the connection is back in Reading after each answer, so every complete head in input
// gets its answer in order. The loop stops when a head is incomplete or when a write cannot finish
// at once.
void CStatusPageServer::AnswerWhatArrived(CConnection& connection) {
    // Several requests may have arrived at once (pipelining): each is
    // answered in turn while the answers leave without waiting.
    while (connection.state == CConnection::EState::Reading) {
        const size_t length = HttpHeadLength(connection.input, connection.headScanned);
        bool close = true;
        // An error (431) is sent when a head ends past the limit or when more than
        // kMaxRequestBytes bytes hold no head's end. The connection then closes after the answer.
        if (length > kMaxRequestBytes ||
            (length == 0 && connection.input.size() > kMaxRequestBytes)) {
            connection.output = Refusal(431, "Request Header Fields Too Large");
        } else if (length == 0) {
            // A head trickling in is looked through once, not at every byte.
            connection.headScanned = connection.input.size();
            // Once input has ended, an incomplete head will never complete, so the connection
            // closes without an answer.
            if (connection.inputEnded) connection.state = CConnection::EState::Closed;
            return;
        } else {
            connection.output =
                Answer(std::string_view(connection.input).substr(0, length), connection, close);
            // Only the head is removed. Any body bytes stay in input, but a request with a body
            // sets close, so they are never parsed as a request.
            connection.input.erase(0, length);
            connection.headScanned = 0;
        }
        // After the client's end of input, no further request can come, so the connection closes
        // after this answer even for keep-alive.
        connection.closeAfterAnswer = close || connection.inputEnded;
        connection.written = 0;
        connection.state = CConnection::EState::Writing;
        connection.deadline = Clock::now() + std::chrono::seconds(kIdleSeconds);
        // If the whole answer leaves at once, Write sets the state back to Reading or to Draining,
        // which decides whether the loop goes on.
        Write(connection);
    }
}

// Sends from `written` onward until everything is out. EINTR retries, and EAGAIN leaves the state
// at Writing so Run waits for POLLOUT. Once the output is complete, a closing connection shuts its
// sending side and drains for kDrainTime. Otherwise it returns to Reading with a fresh idle
// deadline.
void CStatusPageServer::Write(CConnection& connection) {
    while (connection.written < connection.output.size()) {
        const ssize_t sent =
            send(connection.fd.Get(), connection.output.data() + connection.written,
                 connection.output.size() - connection.written, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                connection.state = CConnection::EState::Closed;
            return;
        }
        connection.written += static_cast<size_t>(sent);
    }
    connection.output.clear();
    if (connection.closeAfterAnswer) {
        // Shutting down the write side sends FIN after the answer while still accepting the
        // client's bytes, so the later close finds nothing unread.
        shutdown(connection.fd.Get(), SHUT_WR);
        connection.state = CConnection::EState::Draining;
        connection.deadline = Clock::now() + kDrainTime;
        return;
    }
    connection.state = CConnection::EState::Reading;
    connection.deadline = Clock::now() + std::chrono::seconds(kIdleSeconds);
}

// A recv of 0, an error other than would-block or EINTR, or more than kMaxDrainBytes in total
// closes the connection. Otherwise the bytes are counted and dropped.
void CStatusPageServer::Drain(CConnection& connection) {
    char buffer[4096];
    const ssize_t count = recv(connection.fd.Get(), buffer, sizeof buffer, 0);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (count > 0) connection.drained += static_cast<size_t>(count);
    if (count <= 0 || connection.drained > kMaxDrainBytes)
        connection.state = CConnection::EState::Closed;
}

// Checks run in a fixed order: a malformed head or no Host gives 400, a host not allowed for the
// local address gives 421, a method other than GET or HEAD gives 405, and only then is the path
// matched. Every refusal closes the connection. A good request stays open only when it is
// keep-alive and has no body.
std::string CStatusPageServer::Answer(std::string_view head, const CConnection& connection,
                                      bool& close) const {
    CHttpRequestHead request;
    close = true;
    // A request without a Host header, such as many HTTP/1.0 requests, is refused here.
    if (!ParseHttpRequestHead(head, request) || request.host.empty())
        return Refusal(400, "Bad Request");
    if (!m_hosts->Allows(request.host, connection.local))
        return Refusal(421, "Misdirected Request");
    if (request.method != "GET" && request.method != "HEAD")
        return Refusal(405, "Method Not Allowed", "Allow: GET, HEAD\r\n");
    close = !request.keepAlive || request.hasBody;
    const bool headOnly = request.method == "HEAD";
    if (request.path == "/")
        return Response(200, "OK", close, "text/html; charset=utf-8", StatusPageHtml(), headOnly);
    if (request.path == "/status.json") {
        const std::shared_ptr<const std::string> document = Document(m_document);
        return Response(200, "OK", close, "application/json; charset=utf-8", *document, headOnly);
    }
    if (request.path == "/metrics") {
        const std::shared_ptr<const std::string> document = Document(m_metrics);
        return Response(200, "OK", close, CPrometheusText::kContentType, *document, headOnly);
    }
    // An unknown path still follows the request's keep-alive and HEAD rules, unlike the refusals
    // above.
    return Response(404, "Not Found", close, "text/plain; charset=utf-8", "Not Found\n", headOnly);
}
