#pragma once
// The OpenGL layer: the only header of the engine that names GL types. Resources are made from
// description structs whose zero fields mean defaults, and freed with their owner.
//
// OpenGL 3.3 core on the desktop, WebGL 2 (OpenGL ES 3.0) in the browser: the header and the
// shaders' first lines below are where the two differ.

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::gfx {

// The GL the renderer needs, and what is put before every shader's own text.
#if defined(__EMSCRIPTEN__)
inline constexpr const char* kGlNeeded = "WebGL 2 (OpenGL ES 3.0)";
inline constexpr int kGlMajor = 3, kGlMinor = 0;
inline constexpr const char* kShaderPreamble =
    "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n";
#else
inline constexpr const char* kGlNeeded = "OpenGL 3.3";
inline constexpr int kGlMajor = 3, kGlMinor = 3;
inline constexpr const char* kShaderPreamble = "#version 330 core\n";
#endif

// Outside the sun's depth map nothing is shadowed: its border reads as the farthest depth.
// WebGL has no border colour; there the map is clamped to its edge and its outermost texels
// are kept clear (see DepthTarget::Begin).
#if defined(__EMSCRIPTEN__)
inline constexpr bool kHasBorderColor = false;
inline void SetDepthMapEdges() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}
#else
inline constexpr bool kHasBorderColor = true;
inline void SetDepthMapEdges() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float white[4] = {1, 1, 1, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
}
#endif

struct ShaderDesc {
    const char* name = "";
    const char* vertex = nullptr;
    const char* fragment = nullptr;
};

class Shader {
  public:
    Shader() = default;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    ~Shader();
    // False with `error` naming the shader and the compiler's message.
    bool Make(const ShaderDesc& desc, std::string& error);
    void Use() const { glUseProgram(program_); }
    GLint Uniform(const char* name) const { return glGetUniformLocation(program_, name); }

  private:
    GLuint program_ = 0;
};

struct TextureDesc {
    int width = 0;
    int height = 0;
    int channels = 4;  // 1 (red only) or 4
    const std::uint8_t* pixels = nullptr;
    bool nearest = false;
    bool clamp = false;  // default: repeat, so texture offsets scroll
    bool depth = false;  // a depth texture compared for shadows
};

class Texture {
  public:
    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();
    void Make(const TextureDesc& desc);
    GLuint Id() const { return id_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Bind(int unit) const;

  private:
    GLuint id_ = 0;
    int width_ = 0, height_ = 0;
};

// A buffer rewritten every frame; it grows, never shrinks.
class StreamBuffer {
  public:
    StreamBuffer() = default;
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;
    ~StreamBuffer();
    void Make(GLenum target);
    void Upload(const void* data, std::size_t bytes);
    GLuint Id() const { return id_; }

  private:
    GLuint id_ = 0;
    GLenum target_ = GL_ARRAY_BUFFER;
    std::size_t capacity_ = 0;
};

// A framebuffer with only a depth image, for the sun's shadow.
class DepthTarget {
  public:
    DepthTarget() = default;
    DepthTarget(const DepthTarget&) = delete;
    DepthTarget& operator=(const DepthTarget&) = delete;
    ~DepthTarget();
    bool Make(int size);
    // Draws into the map from Begin to End.
    void Begin() const;
    void End() const;
    const Texture& Depth() const { return depth_; }
    int Size() const { return size_; }

  private:
    GLuint fbo_ = 0;
    Texture depth_;
    int size_ = 0;
};

}  // namespace engine::gfx
