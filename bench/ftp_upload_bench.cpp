// Upload of a 50 MB file to an FTP server on loopback: Tarvex's upload job
// (lock name, then rename) against the curl command line sending the same
// file to the same server, run in turns so that both see the same machine.
// Prints the medians and their ratio; exits 1 when the job takes more than
// 1.3 times as long as curl.
//
//   ftp_upload_bench [MEGABYTES] [ROUNDS]
#include "BenchFiles.h"
#include "ftp/CCurlFtpClient.h"
#include "ftp/CFtpTransfer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// pyftpdlib on 127.0.0.1, any free port, serving `root` to u/secret.
class CServer {
public:
    explicit CServer(const std::string& root) {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            execl("/usr/bin/python3", "python3", TARVEX_FTP_SERVER_SCRIPT, "--root", root.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        m_input = in[1];
        // The server's output goes on: after the port, one line per
        // command, read by nobody but kept from filling the pipe.
        m_output = fdopen(out[0], "r");
        char line[128] = {};
        if (m_output && fgets(line, sizeof line, m_output) &&
            std::sscanf(line, "PORT %d", &m_port) == 1) {
            m_drain = fork();
            if (m_drain == 0) {
                char buffer[4096];
                while (fread(buffer, 1, sizeof buffer, m_output) > 0) {
                }
                _exit(0);
            }
        }
    }
    ~CServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_drain > 0) waitpid(m_drain, nullptr, 0);
        if (m_output) fclose(m_output);
        if (m_input >= 0) close(m_input);
    }
    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    pid_t m_drain = -1;
    int m_input = -1;
    FILE* m_output = nullptr;
    int m_port = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 50;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    CBenchFolder folder("tarvex-ftp-bench");
    const std::string root = folder.Path() + "/root";
    mkdir(root.c_str(), 0755);
    const std::string file = folder.Path() + "/upload.bin";
    {
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 9));
        FILE* out = std::fopen(file.c_str(), "wb");
        for (int i = 0; i < megabytes; ++i) std::fwrite(block.data(), 1, block.size(), out);
        std::fclose(out);
    }
    CServer server(root);
    if (server.Port() <= 0) {
        std::fprintf(stderr, "the FTP server did not start\n");
        return 2;
    }
    const std::string site = "127.0.0.1:" + std::to_string(server.Port());
    const std::string curlCommand =
        "curl -s -S -u u:secret -T '" + file + "' ftp://" + site + "/by-curl.bin";

    std::vector<double> job, cli;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        if (std::system(curlCommand.c_str()) != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 2;
        }
        cli.push_back(std::chrono::duration<double>(Clock::now() - start).count());

        CFtpJob upload;
        upload.SetServer({"Bench", site, "u", "secret", ""});
        upload.SetLocalPath(file);
        upload.SetRemoteName("by-tarvex.bin");
        CCurlFtpClient client;
        start = Clock::now();
        if (CFtpTransfer::RunUpload(upload, client, [](const CFtpJob&) {}) != 0) {
            std::fprintf(stderr, "upload job failed: %s\n", upload.errorText.c_str());
            return 2;
        }
        job.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        std::printf("round %d: curl %.3f s, upload job %.3f s\n", round + 1, cli.back(),
                    job.back());
    }
    struct stat info {};
    stat((root + "/by-tarvex.bin").c_str(), &info);
    if (info.st_size != static_cast<off_t>(megabytes) << 20) {
        std::fprintf(stderr, "the uploaded file is not whole\n");
        return 2;
    }
    const double ratio = Median(job) / Median(cli);
    std::printf(
        "%d MB, median of %d: curl %.3f s (%.1f MB/s), upload job %.3f s (%.1f MB/s), "
        "ratio %.2f (limit 1.30)\n",
        megabytes, rounds, Median(cli), megabytes / Median(cli), Median(job),
        megabytes / Median(job), ratio);
    return ratio <= 1.3 ? 0 : 1;
}
