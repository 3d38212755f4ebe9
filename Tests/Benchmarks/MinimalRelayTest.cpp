// `tarn-relay` as a process: what one connection sends reaches every other one, whole and in
// order however it is cut, and a frame past the size limit closes its sender only.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr std::size_t kMaxFrame = 1 << 20;
constexpr int kWaitMs = 10000;

std::string Frame(std::size_t Length, char Fill)
{
    std::string F(4 + Length, Fill);
    F[0] = static_cast<char>(Length >> 24), F[1] = static_cast<char>(Length >> 16);
    F[2] = static_cast<char>(Length >> 8), F[3] = static_cast<char>(Length);
    return F;
}

class Relay
{
public:
    Relay()
    {
        int Fds[2];
        if (pipe2(Fds, O_CLOEXEC) != 0) return;
        Pid = fork();
        if (Pid == 0)
        {
            dup2(Fds[1], STDOUT_FILENO);
            execl(TARN_RELAY, TARN_RELAY, "--bind", "127.0.0.1", "--port", "0", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(Fds[1]);
        std::string Seen;
        char C;
        pollfd P{Fds[0], POLLIN, 0};
        while (Seen.find('\n') == std::string::npos && poll(&P, 1, kWaitMs) > 0 && read(Fds[0], &C, 1) == 1) Seen += C;
        close(Fds[0]);
        const auto At = Seen.rfind(':');
        if (Seen.find("listening on 127.0.0.1:") != std::string::npos && At != std::string::npos)
            Port = static_cast<uint16_t>(std::stoi(Seen.substr(At + 1)));
    }
    ~Relay()
    {
        if (Pid > 0)
        {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }
    int Connect() const
    {
        sockaddr_in To{};
        To.sin_family = AF_INET;
        To.sin_port = htons(Port);
        inet_pton(AF_INET, "127.0.0.1", &To.sin_addr);
        const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(Fd, reinterpret_cast<sockaddr*>(&To), sizeof(To)) != 0)
        {
            close(Fd);
            return -1;
        }
        const int One = 1;
        setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof(One));
        return Fd;
    }
    uint16_t Port = 0;

private:
    pid_t Pid = -1;
};

bool SendAll(int Fd, const std::string& Bytes)
{
    for (std::size_t At = 0; At < Bytes.size();)
    {
        const ssize_t N = send(Fd, Bytes.data() + At, Bytes.size() - At, MSG_NOSIGNAL);
        if (N <= 0) return false;
        At += static_cast<std::size_t>(N);
    }
    return true;
}

// Exactly N bytes, or what arrived before the peer closed or the wait ran out.
std::string Receive(int Fd, std::size_t N)
{
    std::string Got;
    std::vector<char> Chunk(64 * 1024);
    pollfd P{Fd, POLLIN, 0};
    while (Got.size() < N && poll(&P, 1, kWaitMs) > 0)
    {
        const ssize_t R = recv(Fd, Chunk.data(), std::min(Chunk.size(), N - Got.size()), 0);
        if (R <= 0) break;
        Got.append(Chunk.data(), static_cast<std::size_t>(R));
    }
    return Got;
}

// True once the peer has closed the connection (reading whatever still arrives).
bool ClosedByPeer(int Fd)
{
    char Chunk[4096];
    pollfd P{Fd, POLLIN, 0};
    while (poll(&P, 1, kWaitMs) > 0)
    {
        const ssize_t R = recv(Fd, Chunk, sizeof(Chunk), 0);
        if (R == 0 || (R < 0 && errno == ECONNRESET)) return true;
        if (R < 0) return false;
    }
    return false;
}

struct Room
{
    Relay R;
    int A = -1, B = -1, C = -1;
    Room()
    {
        A = R.Connect(), B = R.Connect(), C = R.Connect();
        // Every connection is known to the relay once it has relayed something to it.
        for (int Fd : {A, B, C})
        {
            const std::string Hello = Frame(1, 'h');
            SendAll(Fd, Hello);
            for (int Other : {A, B, C})
                if (Other != Fd) Receive(Other, Hello.size());
        }
    }
    ~Room()
    {
        for (int Fd : {A, B, C})
            if (Fd >= 0) close(Fd);
    }
};
} // namespace

TEST(MinimalRelay, ForwardsFramesWholeAndInOrderHoweverTheyAreCut)
{
    Room Room;
    ASSERT_NE(Room.R.Port, 0);
    ASSERT_TRUE(Room.A >= 0 && Room.B >= 0 && Room.C >= 0);
    const std::vector<std::string> Frames = {Frame(0, 'x'), Frame(3, 'a'), Frame(200, 'b'), Frame(kMaxFrame, 'c'),
                                             Frame(5, 'd')};
    std::string Stream;
    std::vector<std::size_t> Ends;
    for (const std::string& F : Frames) Ends.push_back((Stream += F).size());
    // Cut inside a header, at a header's end and inside a body; after each piece, what it
    // completed is awaited, so the next piece meets the relay holding the part before it.
    const std::vector<std::size_t> Cuts = {2, 4, 6, 9, 100, Stream.size() - 3, Stream.size()};
    std::size_t From = 0;
    std::string AtB;
    for (std::size_t Cut : Cuts)
    {
        ASSERT_TRUE(SendAll(Room.A, Stream.substr(From, Cut - From)));
        From = Cut;
        std::size_t Whole = 0;
        for (std::size_t End : Ends)
            if (End <= Cut) Whole = End;
        AtB += Receive(Room.B, Whole - AtB.size());
        ASSERT_EQ(AtB, Stream.substr(0, Whole));
    }
    EXPECT_EQ(Receive(Room.C, Stream.size()), Stream);
    // Nothing comes back to the sender.
    const std::string Ping = Frame(2, 'p');
    ASSERT_TRUE(SendAll(Room.B, Ping));
    EXPECT_EQ(Receive(Room.A, Ping.size()), Ping);
}

TEST(MinimalRelay, AFrameAtTheLimitPassesAndOnePastItClosesItsSenderOnly)
{
    struct Case
    {
        std::size_t Length;
        bool bRelayed;
    };
    for (const Case& K : {Case{kMaxFrame, true}, Case{kMaxFrame + 1, false}})
    {
        SCOPED_TRACE(K.Length);
        Room Room;
        ASSERT_NE(Room.R.Port, 0);
        const std::string Big = Frame(K.Length, 'z');
        SendAll(Room.A, Big);
        if (K.bRelayed) EXPECT_EQ(Receive(Room.B, Big.size()), Big);
        else EXPECT_TRUE(ClosedByPeer(Room.A));
        // The others still talk.
        const std::string Ping = Frame(4, 'q');
        ASSERT_TRUE(SendAll(Room.C, Ping));
        EXPECT_EQ(Receive(Room.B, Ping.size()), Ping);
    }
}
