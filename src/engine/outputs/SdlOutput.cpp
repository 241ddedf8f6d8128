#include "engine/outputs/Output.hpp"

#include "common/Log.hpp"

#include <SDL.h>

#include <dlfcn.h>

namespace tr::engine {
namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints several lines of its own when there is no card; the fallback below says it in one.
void quietAlsa() {
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
        set(&ignoreAlsaError);
    dlclose(lib);
}

class SdlOutput final : public Output {
public:
    explicit SdlOutput(MixFunction mix) : mix_(std::move(mix)) {}
    ~SdlOutput() override {
        stop();
        if (subsystem_)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    bool open(int bufferFrames) {
        // Without this SDL takes over SIGINT/SIGTERM and Ctrl+C no longer ends the program.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            // No driver at all: the dummy driver is only taken when asked for by name.
            SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
                return false;
        }
        subsystem_ = true;
        quietAlsa();
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(bufferFrames);
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            std::string why = SDL_GetError();
            if (SDL_AudioInit("dummy") != 0)
                return false;
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (device_ == 0)
                return false;
            logErr("No audio device (" + why + "); playing on the silent dummy output.");
        }
        const char* driver = SDL_GetCurrentAudioDriver();
        name_ = driver ? driver : "unknown";
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void stop() override {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_); // waits for a callback in progress
            device_ = 0;
        }
    }
    std::string name() const override { return name_; }
    bool pull(float*, std::size_t) override { return false; }

private:
    static void callback(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<SdlOutput*>(userdata);
        self->mix_(reinterpret_cast<float*>(stream),
                   static_cast<std::size_t>(len) / (2 * sizeof(float)), false);
    }

    MixFunction mix_;
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    std::string name_;
};

} // namespace

std::unique_ptr<Output> openSdlOutput(MixFunction mix, int bufferFrames) {
    auto out = std::make_unique<SdlOutput>(std::move(mix));
    if (!out->open(bufferFrames))
        return nullptr;
    return out;
}

} // namespace tr::engine
