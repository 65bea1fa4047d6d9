// lumivane-pack: builds a magazine data file from a folder.
//
//   lumivane-pack [--scramble] [--store] FOLDER OUTPUT.dat
//
// Every file and subfolder of FOLDER becomes a member named by its path inside FOLDER.
// The archive is written by `rar` in the RAR 2.x/3.x format (-ma29) that the reader
// lists, compressed with -m3 (rar itself stores what does not shrink) or, with --store,
// stored. With --scramble the result is in the program's scrambled form, made with the
// constants the reader uses (containr_scramble.h). Exits 0 on success.
#include "containr_scramble.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: lumivane-pack [--scramble] [--store] FOLDER OUTPUT.dat\n");
    return 2;
}

// The folder's entries in byte order, without "." and "..".
bool list_folder(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

// Runs rar inside the folder, so that the member names are paths inside it.
bool run_rar(const std::string& folder, const std::string& archive, bool store,
             const std::vector<std::string>& names) {
    std::vector<std::string> args = {"rar", "a",  "-ma29", store ? "-m0" : "-m3", "-ep1", "-r", "-idq",
                                     "-y",  "--", archive};
    args.insert(args.end(), names.begin(), names.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        execvp("rar", argv.data());
        std::perror("lumivane-pack: rar");
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

} // namespace

int main(int argc, char** argv) {
    bool scramble = false;
    bool store = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--scramble")
            scramble = true;
        else if (arg == "--store")
            store = true;
        else if (!arg.empty() && arg[0] == '-')
            return usage();
        else
            paths.push_back(arg);
    }
    if (paths.size() != 2) return usage();
    std::string folder = paths[0];
    std::string output = absolute(paths[1]);

    std::vector<std::string> names;
    if (!list_folder(folder, names) || names.empty()) {
        std::fprintf(stderr, "lumivane-pack: %s is not a folder with files\n", folder.c_str());
        return 1;
    }

    char work[] = "/tmp/lumivane-pack.XXXXXX";
    if (!mkdtemp(work)) {
        std::perror("lumivane-pack: mkdtemp");
        return 1;
    }
    std::string archive = std::string(work) + "/magazine.rar";
    bool packed = run_rar(folder, archive, store, names);

    std::vector<uint8_t> bytes;
    if (packed) {
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        packed = in.good() || in.eof();
    }
    std::remove(archive.c_str());
    rmdir(work);
    if (!packed || bytes.empty()) {
        std::fprintf(stderr, "lumivane-pack: rar failed\n");
        return 1;
    }

    if (scramble) {
        uint8_t table[SCRAMBLE_TABLE_SIZE];
        scramble_fill_table(table, static_cast<uint32_t>(bytes.size()), 1);
        scramble_apply(table, bytes.data(), bytes.size(), 0);
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "lumivane-pack: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
