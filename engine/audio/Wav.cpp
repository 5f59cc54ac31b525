/*
 * Converts between 16-bit samples in memory and the bytes of a WAV file. EncodeWav writes a
 * 44-byte header followed by the samples, WriteWav puts that on disk, and DecodeWav walks the
 * chunks of a byte string until it has met a format and then the samples. The Put and Get helpers
 * store the low byte first whatever the machine's own order.
 */
#include "engine/audio/Wav.h"

#include <cstring>

#include "engine/core/FileWrite.h"

namespace engine {

namespace {

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
// The caller makes sure four bytes exist at `at`. The cast to uint8_t stops bytes from 0x80 up
// from turning negative and filling the upper bits.
uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}
uint16_t Get16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}

}  // namespace

std::string EncodeWav(const WavData& wav) {
    const auto dataBytes = static_cast<uint32_t>(wav.samples.size() * 2);
    std::string s;
    s.reserve(44 + dataBytes);
    s += "RIFF";
    // Counts everything after these first 8 bytes: four samples take 8 data bytes, so this is 44
    // and the file 52 bytes long.
    Put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);  // PCM
    Put16(s, static_cast<uint16_t>(wav.channels));
    Put32(s, static_cast<uint32_t>(wav.sampleRate));
    Put32(s, static_cast<uint32_t>(wav.sampleRate * wav.channels * 2));
    Put16(s, static_cast<uint16_t>(wav.channels * 2));
    Put16(s, 16);
    s += "data";
    Put32(s, dataBytes);
    for (int16_t x : wav.samples)
        Put16(s, static_cast<uint16_t>(x));
    return s;
}

bool WriteWav(const std::string& path, const WavData& wav, std::string& error) {
    if (WriteFileWhole(path, EncodeWav(wav), error)) return true;
    error = "the sound was not written: " + error;
    return false;
}

// Stops at the first data chunk. On failure `out` may already hold a new channel count and rate.
bool DecodeWav(const std::string& bytes, WavData& out, std::string& error) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = Get32(bytes, at + 4);
        const size_t body = at + 8;
        // The loop condition keeps body within the bytes, so the subtraction cannot wrap, while
        // body + size could with a 32-bit size_t.
        if (size > bytes.size() - body) {
            error = "chunk \"" + id + "\" runs past the end of the file";
            return false;
        }
        if (id == "fmt " && size >= 16) {
            if (Get16(bytes, body) != 1 || Get16(bytes, body + 14) != 16) {
                error = "only 16-bit PCM is read";
                return false;
            }
            out.channels = Get16(bytes, body + 2);
            out.sampleRate = static_cast<int>(Get32(bytes, body + 4));
            haveFormat = out.channels > 0;
        } else if (id == "data") {
            if (!haveFormat) {
                error = "the data chunk comes before the format";
                return false;
            }
            // An odd last byte is dropped.
            out.samples.resize(size / 2);
            for (size_t i = 0; i < out.samples.size(); ++i)
                out.samples[i] = static_cast<int16_t>(Get16(bytes, body + 2 * i));
            return true;
        }
        // Chunks start at even offsets: after one of 5 bytes the next begins at body + 6. Chunks
        // with other names are skipped this way too.
        at = body + size + (size & 1);
    }
    error = "no data chunk";
    return false;
}

}  // namespace engine
