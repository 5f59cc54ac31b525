#pragma once
// Limits on everything read from outside the program (content, input timelines, store
// values). Nothing within them can make a frame take unbounded time or memory; whatever goes
// past one is refused with a message naming the file, the location and the limit.

#include <cstddef>

namespace engine::limits {

// Any file read: content files, scenes.json, input timelines.
inline constexpr size_t kMaxFileBytes = 4u << 20;
// JSON structure: arrays and objects inside each other, entries of one array or object,
// bytes of one text or key.
inline constexpr size_t kMaxJsonDepth = 600;
inline constexpr size_t kMaxJsonEntries = 100000;
inline constexpr size_t kMaxTextBytes = 64u << 10;
inline constexpr size_t kMaxKeyBytes = 1024;
// Objects of one scene or template, counting those its template instances bring.
inline constexpr size_t kMaxObjectsPerFile = 20000;
// Objects compiled for one file: its own (those its instances bring included) and, for each
// template it instances, that template's own count by this same measure. Templates copy the
// templates they instance, so a chain of them costs the sum of its files' sizes; this bounds
// the memory and time of a load across files before the copies are made.
inline constexpr size_t kMaxObjectsPerLoad = 100000;
inline constexpr size_t kMaxComponentsPerObject = 64;
// Objects nested inside each other, counting through templates (an instance's objects lie as
// deep as the instance, plus their depth in the template).
inline constexpr int kMaxObjectDepth = 256;
// Files loading each other: a template instancing a template, a field naming a template or
// data asset that names another... Each one loading waits on the next, so this bounds the
// stack.
inline constexpr size_t kMaxLoadChain = 128;
// Colliders making up one body: a multi-part body is a compound shape, and two compounds
// collide part pair by part pair, so the cost grows with the square of this.
inline constexpr size_t kMaxPartsPerBody = 64;
// Events of one input timeline.
inline constexpr size_t kMaxTimelineEvents = 200000;

}  // namespace engine::limits
