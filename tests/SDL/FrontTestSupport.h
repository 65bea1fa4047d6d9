// Small helpers the front-end tests share: scratch folders, environment and working
// folder changes undone at scope end, whole-file reading and writing, and capture of
// what a call prints on standard output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Platform.h"

namespace fronttest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumivane-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) _path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

// Sets (or, with null, unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : _name(name) {
        const char* old = getenv(name);
        _had = old != nullptr;
        if (old) _old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (_had)
            setenv(_name.c_str(), _old.c_str(), 1);
        else
            unsetenv(_name.c_str());
    }

private:
    std::string _name;
    std::string _old;
    bool _had;
};

// Makes folder the working folder for the scope.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::string& folder) : _old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedChdir() {
        std::error_code ignored;
        std::filesystem::current_path(_old, ignored);
    }

private:
    std::filesystem::path _old;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Runs f with standard output sent to a scratch file; answers what f printed.
template <typename F>
std::string captureStdout(F f) {
    TempDir dir;
    std::string file = dir / "stdout";
    fflush(stdout);
    int saved = dup(1);
    FILE* capture = fopen(file.c_str(), "wb");
    dup2(fileno(capture), 1);
    f();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    fclose(capture);
    return readFile(file);
}

// Runs f with standard error sent to a scratch file; answers what f printed.
template <typename F>
std::string captureStderr(F f) {
    TempDir dir;
    std::string file = dir / "stderr";
    fflush(stderr);
    int saved = dup(2);
    FILE* capture = fopen(file.c_str(), "wb");
    dup2(fileno(capture), 2);
    f();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(capture);
    return readFile(file);
}

// The texts of a Vector of texts, in order.
inline std::string joined(Vector* list, const char* separator = "|") {
    std::string text;
    for (int i = 0; i < Vector_size(list); i++) {
        if (i > 0) text += separator;
        text += static_cast<const char*>(Vector_get(list, i));
    }
    return text;
}

} // namespace fronttest
