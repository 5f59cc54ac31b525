#pragma once
// 16-bit PCM WAV files: the headless program writes its mixed sound as one, tests read it back.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct WavData {
    int channels = 2;
    int sampleRate = 48000;
    std::vector<int16_t> samples;  // interleaved
};

std::string EncodeWav(const WavData& wav);
bool WriteWav(const std::string& path, const WavData& wav, std::string& error);
// False with `error` set when the bytes are not a 16-bit PCM WAV.
bool DecodeWav(const std::string& bytes, WavData& out, std::string& error);

}  // namespace engine
