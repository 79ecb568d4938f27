// SPDX-License-Identifier: MIT
#include "ExportTestSupport.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace falbrin::test {

ByteVector readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t RiffFile::u32(std::uint64_t offset) const {
    if (offset + 4 > bytes.size()) {
        throw std::runtime_error("read past the end of the file");
    }
    const auto at = static_cast<std::size_t>(offset);
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
           (std::uint32_t{bytes[at + 3]} << 24);
}

std::uint16_t RiffFile::u16(std::uint64_t offset) const {
    if (offset + 2 > bytes.size()) {
        throw std::runtime_error("read past the end of the file");
    }
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

RiffFile RiffFile::read(const std::filesystem::path& path) {
    RiffFile file;
    file.bytes = readWholeFile(path);
    if (file.bytes.size() < 12) {
        throw std::runtime_error("shorter than a RIFF header");
    }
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
        if (chunk.offset + chunk.size > file.bytes.size()) {
            throw std::runtime_error("chunk " + chunk.id + " overruns");
        }
        file.chunks.push_back(chunk);
        offset = chunk.offset + chunk.size + (chunk.size & 1U);
    }
    if (offset != file.bytes.size()) {
        throw std::runtime_error("stray bytes after the last chunk");
    }
    return file;
}

const RiffChunk* RiffFile::find(const std::string& id) const {
    for (const RiffChunk& chunk : chunks) {
        if (chunk.id == id) {
            return &chunk;
        }
    }
    return nullptr;
}

ByteVector RiffFile::payload(const RiffChunk& chunk) const {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(chunk.offset);
    return ByteVector(begin, begin + chunk.size);
}

std::filesystem::path requireTool(const std::string& name) {
    if (auto tool = findOnPath(name)) {
        return *tool;
    }
    throw std::runtime_error(name + " is not on PATH; the peer read-back tests need it (scripts/install-deps.sh)");
}

std::filesystem::path requirePythonWithSoundfile() {
    if (auto python = pythonWithSoundfile()) {
        return *python;
    }
    throw std::runtime_error("no python3 with soundfile and numpy; install python3-soundfile python3-numpy");
}

namespace {

/// Runs `work` in a forked child and returns the text it returned, or the child's own failure.
std::string resultInChild(const std::function<std::string()>& work) {
    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0) {
        return "pipe failed";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return "fork failed";
    }
    if (child == 0) {
        ::close(pipe[0]);
        std::string message;
        try {
            message = work();
        } catch (...) {
            message = "an exception escaped the child's work";
        }
        (void)!::write(pipe[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string message;
    std::array<char, 512> buffer{};
    for (ssize_t n = 0; (n = ::read(pipe[0], buffer.data(), buffer.size())) > 0;) {
        message.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return "waitpid failed";
    }
    if (!WIFEXITED(status)) {
        return "the child was ended by signal " + std::to_string(WTERMSIG(status));
    }
    return message;
}

void limitFileSize(std::uint64_t fileSizeLimit) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
}

}  // namespace

std::string outcomeInChild(const std::function<void()>& work) {
    return resultInChild([&]() -> std::string {
        try {
            work();
        } catch (const std::exception& error) {
            return error.what();
        } catch (...) {
            return "an exception that is not a std::exception";
        }
        return "succeeded";
    });
}

Told toldInChild(const std::function<void()>& work) {
    // The code never holds a newline, so the first one ends it.
    const std::string result = resultInChild([&] {
        const Told told = toldBy(work);
        return told.code + '\n' + told.text;
    });
    const std::size_t end = result.find('\n');
    if (end == std::string::npos) {
        return {"<child failed>", result};
    }
    return {result.substr(0, end), result.substr(end + 1)};
}

bool dropPermissionOverrides() noexcept {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, 2> data{};
    if (::syscall(SYS_capget, &header, data.data()) != 0) {
        return false;
    }
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const auto bit = static_cast<std::uint32_t>(1U << (capability % 32));
        data[static_cast<std::size_t>(capability / 32)].effective &= ~bit;
        data[static_cast<std::size_t>(capability / 32)].permitted &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data.data()) == 0;
}

std::string failureUnderFileSizeLimit(std::uint64_t fileSizeLimit, const std::function<void()>& work) {
    return outcomeInChild([&] {
        limitFileSize(fileSizeLimit);
        work();
    });
}

Told toldUnderFileSizeLimit(std::uint64_t fileSizeLimit, const std::function<void()>& work) {
    return toldInChild([&] {
        limitFileSize(fileSizeLimit);
        work();
    });
}

void fillVolume(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + file.string());
    }
    const std::vector<char> chunk(4096, 'f');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    ::close(fd);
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
        if (name.rfind(".falbrin-", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

SmallVolume::SmallVolume(std::uint64_t bytes) : options_("size=" + std::to_string(bytes)) {
    if (::geteuid() != 0) {
        reason_ = "mounting a small tmpfs needs root";
        return;
    }
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options_.c_str()) != 0) {
        reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallVolume::~SmallVolume() {
    if (mounted_) {
        ::umount2(folder_.path().c_str(), MNT_DETACH);
    }
}

bool SmallVolume::makeReadOnly() {
    if (!mounted_) {
        return false;
    }
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options_.c_str()) != 0) {
        reason_ = std::string("cannot remount the tmpfs read-only: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace falbrin::test
