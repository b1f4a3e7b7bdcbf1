// One piece of work of a build, done by whichever worker takes it: a picture, a voice, the
// world map or a phrasebook, made into its cache entry.
#pragma once

#include "tools/mklang/cache.h"
#include "tools/mklang/fonts.h"
#include "tools/mklang/render.h"
#include "tools/mklang/source.h"
#include "tools/mklang/speakers.h"
#include "tools/mklang/voice.h"
#include "tools/mklang/world_map.h"

#include <string>
#include <vector>

namespace mklang {

enum class JobKind { picture, voice, map, phrasebook };

struct Job {
    JobKind kind = JobKind::picture;
    std::string key;
    int language = -1; // index into the sources, -1 for the map
    int phrase = 0;    // 0 for the map and the phrasebooks
    PictureText picture;
    std::string speech; // what the voice says
    std::string voice;  // espeak-ng voice
    bool png = false;   // a picture also gets a PNG entry
};

// What every job may read: the parsed sources, shared by all workers.
struct Inputs {
    const Catalogue* catalogue = nullptr;
    const std::vector<LanguageSource>* languages = nullptr;
    const LandMask* mask = nullptr;
    const FontSet* fonts = nullptr;
};

// A worker's own tools, opened on its first job that needs them.
struct Workshop {
    Renderer renderer;
    bool renderer_open = false;
    VoiceEngine* voices = nullptr; // started once, before the workers split off
    std::string selected_voice;
    Speakers* speakers = nullptr; // where voices are spoken; none: in a child of the worker
};

void close_workshop(Workshop& shop);

// The cache entry extension of each kind of job.
const char* entry_extension(JobKind kind);

// Makes the job's entry (and its PNG entry); false with the error, which names the source
// file and line where one is at fault.
bool run_job(Workshop& shop, const Inputs& inputs, const Cache& cache, const Job& job,
             std::string& error);

} // namespace mklang
