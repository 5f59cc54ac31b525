#include "engine/gfx/Device.h"

namespace engine::gfx {

namespace {

// Returns 0 on failure, with error filled in and the shader object already deleted; GL never uses
// 0 as a shader name.
GLuint Compile(GLenum stage, const char* source, const char* name, std::string& error) {
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader ") + name + (stage == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)") +
                " does not compile: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

Shader::~Shader() {
    if (program_) glDeleteProgram(program_);
}

bool Shader::Make(const ShaderDesc& desc, std::string& error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, desc.vertex, desc.name, error);
    if (!vs) return false;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, desc.fragment, desc.name, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // Deleting an attached shader only marks it, so it lives until the program goes and no
    // separate handle has to be kept.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program_, sizeof log, nullptr, log);
        error = std::string("shader ") + desc.name + " does not link: " + log;
        return false;
    }
    return true;
}

Texture::~Texture() {
    if (id_) glDeleteTextures(1, &id_);
}

void Texture::Make(const TextureDesc& d) {
    if (!id_) glGenTextures(1, &id_);
    width_ = d.width;
    height_ = d.height;
    glBindTexture(GL_TEXTURE_2D, id_);
    if (d.depth) {
        // 16 bits: the shadow's depth bias spans a hundred steps of them, and llvmpipe clears,
        // writes and reads half the memory of 24 (the sun's clear alone is most of its pass).
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, d.width, d.height, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        SetDepthMapEdges();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        return;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = d.channels == 1 ? GL_RED : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, d.channels == 1 ? GL_R8 : GL_RGBA8, d.width, d.height, 0, format,
                 GL_UNSIGNED_BYTE, d.pixels);
    const bool mips = !d.nearest && d.channels == 4;
    if (mips) glGenerateMipmap(GL_TEXTURE_2D);
    // Mips from the nearest level only: blending two levels doubles llvmpipe's texture work
    // on every textured pixel (about 6 % of a shooter fight's frame, most of it in smoke),
    // and what is textured (sprites, particles, the interface) is soft shapes, where the
    // steps between levels do not show.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    d.nearest ? GL_NEAREST
                    : mips    ? GL_LINEAR_MIPMAP_NEAREST
                              : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, d.nearest ? GL_NEAREST : GL_LINEAR);
    const GLint wrap = d.clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// The unit stays active afterwards, so a later Make or plain glBindTexture replaces the texture on
// it.
void Texture::Bind(int unit) const {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, id_);
}

StreamBuffer::~StreamBuffer() {
    if (id_) glDeleteBuffers(1, &id_);
}

void StreamBuffer::Make(GLenum target) {
    target_ = target;
    glGenBuffers(1, &id_);
}

void StreamBuffer::Upload(const void* data, std::size_t bytes) {
    glBindBuffer(target_, id_);
    if (bytes > capacity_) {
        capacity_ = bytes * 3 / 2 + 1024;
        glBufferData(target_, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
    } else {
        // Orphan the old store so the driver need not wait for draws still reading it.
        glBufferData(target_, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
    }
    // Nothing to copy is skipped: WebGL 2 reads a length of 0 as "all the rest of the source".
    if (bytes > 0) glBufferSubData(target_, 0, static_cast<GLsizeiptr>(bytes), data);
}

DepthTarget::~DepthTarget() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
}

bool DepthTarget::Make(int size) {
    size_ = size;
    depth_.Make({.width = size, .height = size, .depth = true});
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_.Id(), 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

void DepthTarget::Begin() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, size_, size_);
    glClear(GL_DEPTH_BUFFER_BIT);
    if constexpr (!kHasBorderColor) {
        // Clamped to its edge, the map's outermost texels stand for all beyond: keep them clear.
        glEnable(GL_SCISSOR_TEST);
        glScissor(1, 1, size_ - 2, size_ - 2);
    }
}

void DepthTarget::End() const {
    if constexpr (!kHasBorderColor) glDisable(GL_SCISSOR_TEST);
}

}  // namespace engine::gfx
