// A fresh home folder with a complete per-user configuration, a fresh working folder
// (the current folder for the test's length) and SDLSystems made in them.
#pragma once

#include <gtest/gtest.h>

#include "LinuxPlatform.h"
#include "SDLTimer.h"
#include "SDL_System.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Ends a modal loop that a test's click or key failed to close, as a signal would, so that
// the test fails instead of hanging; gone with the scope. Needs SDL's timer running.
class ShutdownGuard {
public:
    ShutdownGuard()
        : _timer(SDL_AddTimer(
              10000,
              [](Uint32, void*) -> Uint32 {
                  requestShutdown();
                  return 0;
              },
              nullptr)) {}
    ~ShutdownGuard() { SDL_RemoveTimer(_timer); }
    ShutdownGuard(const ShutdownGuard&) = delete;
    ShutdownGuard& operator=(const ShutdownGuard&) = delete;

private:
    SDL_TimerID _timer;
};

struct ConfigValues {
    bool verbose = false;
    bool effects = true;
    std::string externalLink;
    bool music = false;
    bool soundEffects = false;
    int mixingFrequency = 44100;
};

class SystemFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lumivane-sdl-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        root = buffer.data();
        home = root / "home";
        work = root / "work";
        fs::create_directories(home);
        fs::create_directories(work);
        fs::create_directories(root / "fonts");

        const char* oldHome = getenv("HOME");
        hadHome = oldHome != nullptr;
        if (oldHome) savedHome = oldHome;
        setenv("HOME", home.c_str(), 1);
        savedWorkingFolder = fs::current_path();
        fs::current_path(work);
        writeConfig(ConfigValues());
        audioWasOn = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    }

    void TearDown() override {
        systems.clear();
        // Events a test left behind would reach the next test in this process.
        SDL_Event event;
        while (SDL_WasInit(SDL_INIT_VIDEO) && SDL_PollEvent(&event)) {
        }
        // A system with music or effects opens the one audio device of the process and
        // keeps it until exit, as the reader does: the next test must be able to open it.
        if (!audioWasOn) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        fs::current_path(savedWorkingFolder);
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Every key the configuration knows, so reading it prints nothing.
    void writeConfig(const ConfigValues& values) {
        std::ofstream out(home / ".lumivane2", std::ios::binary | std::ios::trunc);
        out << "fontPaths=" << (root / "fonts").string() << "/\n"
            << "mixOptions=44100;22050;11025\n"
            << "showConfig=false\n"
            << "effects=" << (values.effects ? "true" : "false") << "\n"
            << "mixingFrequency=" << values.mixingFrequency << "\n"
            << "fullscreen=false\n"
            << "verbose=" << (values.verbose ? "true" : "false") << "\n"
            << "music=" << (values.music ? "true" : "false") << "\n"
            << "soundEffects=" << (values.soundEffects ? "true" : "false") << "\n"
            << "externalLink=" << values.externalLink << "\n";
    }

    std::string configText() { return readFile(home / ".lumivane2"); }

    // The arguments follow the program name. The system lives until the test ends
    // (or until destroyed with destroy()); so does the platform, made with new.
    SDLSystem* makeSystem(const std::vector<std::string>& arguments = {}, LinuxPlatform* platform = nullptr) {
        argumentTexts.push_back({"lumivane"});
        std::vector<std::string>& texts = argumentTexts.back();
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        argumentArrays.emplace_back();
        std::vector<char*>& argv = argumentArrays.back();
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        // As in main, the platform is made with new and never destroyed.
        if (!platform) platform = new LinuxPlatform;
        systems.push_back(std::make_unique<SDLSystem>(platform, static_cast<int>(texts.size()), argv.data()));
        return systems.back().get();
    }

    void destroy(SDLSystem* system) {
        for (auto it = systems.begin(); it != systems.end(); ++it) {
            if (it->get() == system) {
                systems.erase(it);
                return;
            }
        }
    }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void writeFile(const fs::path& path, const std::string& content) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }

    fs::path root;
    fs::path home;
    fs::path work;

private:
    bool hadHome = false;
    bool audioWasOn = false;
    std::string savedHome;
    fs::path savedWorkingFolder;
    // Argument texts must outlive the systems, which keep the song and article pointers.
    std::list<std::vector<std::string>> argumentTexts;
    std::list<std::vector<char*>> argumentArrays;
    std::vector<std::unique_ptr<SDLSystem>> systems;
};
