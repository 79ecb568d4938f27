#include "ExportTestSupport.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace falbrin::test {

ByteVector readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t RiffFile::u32(std::uint64_t offset) const {
    if (offset + 4 > bytes.size()) throw std::runtime_error("read past the end of the file");
    const auto at = static_cast<std::size_t>(offset);
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
           (std::uint32_t{bytes[at + 3]} << 24);
}

std::uint16_t RiffFile::u16(std::uint64_t offset) const {
    if (offset + 2 > bytes.size()) throw std::runtime_error("read past the end of the file");
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

RiffFile RiffFile::read(const std::filesystem::path& path) {
    RiffFile file;
    file.bytes = readWholeFile(path);
    if (file.bytes.size() < 12) throw std::runtime_error("shorter than a RIFF header");
    file.identifier.assign(file.bytes.begin(), file.bytes.begin() + 4);
    file.riffSize = file.u32(4);
    file.form.assign(file.bytes.begin() + 8, file.bytes.begin() + 12);
    std::uint64_t offset = 12;
    while (offset + 8 <= file.bytes.size()) {
        RiffChunk chunk;
        chunk.id.assign(file.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                        file.bytes.begin() + static_cast<std::ptrdiff_t>(offset + 4));
        chunk.size = file.u32(offset + 4);
        chunk.offset = offset + 8;
        if (chunk.offset + chunk.size > file.bytes.size()) throw std::runtime_error("chunk " + chunk.id + " overruns");
        file.chunks.push_back(chunk);
        offset = chunk.offset + chunk.size + (chunk.size & 1U);
    }
    if (offset != file.bytes.size()) throw std::runtime_error("stray bytes after the last chunk");
    return file;
}

const RiffChunk* RiffFile::find(const std::string& id) const {
    for (const RiffChunk& chunk : chunks) {
        if (chunk.id == id) return &chunk;
    }
    return nullptr;
}

ByteVector RiffFile::payload(const RiffChunk& chunk) const {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(chunk.offset);
    return ByteVector(begin, begin + chunk.size);
}

std::optional<std::filesystem::path> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::stringstream entries(path);
    std::string entry;
    while (std::getline(entries, entry, ':')) {
        if (entry.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(entry) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::filesystem::path requireTool(const std::string& name) {
    if (auto tool = findOnPath(name)) return *tool;
    throw std::runtime_error(name + " is not on PATH; the peer read-back tests need it (scripts/install-deps.sh)");
}

std::filesystem::path requirePythonWithSoundfile() {
    std::vector<std::filesystem::path> candidates;
    if (auto onPath = findOnPath("python3")) candidates.push_back(*onPath);
    candidates.emplace_back("/usr/bin/python3");
    for (const auto& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) != 0) continue;
        if (run({candidate.string(), "-c", "import soundfile, numpy"}).exitStatus == 0) return candidate;
    }
    throw std::runtime_error("no python3 with soundfile and numpy; install python3-soundfile python3-numpy");
}

namespace {

void drain(int fd, std::string& into, bool& open) {
    std::array<char, 65536> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        open = false;
    }
}

}  // namespace

CommandResult run(const std::vector<std::string>& argv) {
    std::array<int, 2> outPipe{};
    std::array<int, 2> errPipe{};
    if (::pipe2(outPipe.data(), O_CLOEXEC) != 0 || ::pipe2(errPipe.data(), O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& arg : args) raw.push_back(arg.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    CommandResult result;
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        throw std::system_error(spawned, std::generic_category(), "cannot run " + argv.front());
    }
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        std::array<pollfd, 2> fds{{{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) drain(outPipe[0], result.out, outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) drain(errPipe[0], result.err, errOpen);
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string key = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            entries[key] = "<dir>";
        } else {
            const ByteVector bytes = readWholeFile(entry.path());
            entries[key] = std::string(bytes.begin(), bytes.end());
        }
    }
    return entries;
}

std::vector<std::string> hiddenExportFolders(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".falbrin-", 0) == 0) names.push_back(name);
    }
    return names;
}

}  // namespace falbrin::test
