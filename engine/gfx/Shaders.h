#pragma once
// GLSL sources of the renderer's shaders, written to compile as GLSL 3.30 and as GLSL ES 3.00
// (each is put after kShaderPreamble).

namespace engine::gfx::shaders {

// Lit meshes in world space (transformed on the CPU): sun with shadow, sky and ground ambient,
// fog. The light is worked out per vertex; most meshes are flat-faced boxes, where that is exact,
// and the fragments pay only for the shadow and the fog. Built with and without TEXTURED, SMOOTH
// and SHADOWED: llvmpipe runs both sides of a branch, so a skipped texture fetch (the shadow's
// too, on triangles no shadow can reach) must be left out of the code, and it pays per fragment
// for every interpolated value, so the light of a flat face (the same at its three corners) is
// passed flat.
inline constexpr const char* kMeshVertex = R"(
#ifdef SMOOTH
#define SHADE smooth
#else
#define SHADE flat
#endif
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec3 aEmission;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
uniform vec3 uSunDirection;  // towards the sun
uniform vec3 uSunColor;
uniform vec3 uSkyColor;
uniform vec3 uGroundColor;
uniform vec3 uRimColor;
uniform vec3 uCamera;
uniform vec3 uViewDirection;
uniform vec2 uFog;  // start, end depth
// x: the fog, 0 at its start, 1 at its end; y: the contact shade, darker low on the sides of
// what stands on the ground (one interpolated value: llvmpipe pays per value and fragment).
out vec2 vFogContact;
SHADE out vec4 vAmbient;  // the colour times the sky and ground light and the rim (untextured: plus emission); alpha
SHADE out vec3 vSun;      // the colour times the sunlight where nothing shades it
#ifdef SHADOWED
out vec3 vLight;  // shadow map coordinates and the depth to compare, biased
#endif
#ifdef TEXTURED
out vec2 vUv;
flat out vec3 vEmission;
#endif
// Triangles of one face may be drawn with and without the shadow: the same corners in both.
invariant gl_Position;
// The sun in three soft bands: the faces turned to it, those it grazes, those turned away.
float Ramp(float sun) {
    return 0.5 * smoothstep(0.02, 0.14, sun) + 0.5 * smoothstep(0.38, 0.52, sun);
}
void main() {
    vec4 world = vec4(aPosition, 1.0);
    float facing = dot(aNormal, uSunDirection);
    float sun = Ramp(facing);
    // A rim of sky light where the surface turns from the eye; not on what faces up (the
    // ground seen at a grazing angle would glow).
    float towardsEye = max(dot(aNormal, normalize(uCamera - aPosition)), 0.0);
    float rim = pow(1.0 - towardsEye, 3.0) * (1.0 - max(aNormal.y, 0.0));
    vAmbient = vec4(aColor.rgb * mix(uGroundColor, uSkyColor, aNormal.y * 0.5 + 0.5) + uRimColor * rim,
                    aColor.a);
    vSun = aColor.rgb * uSunColor * sun;
#ifdef SHADOWED
    vec4 l = uLightViewProjection * world;
    vLight = l.xyz / l.w * 0.5 + 0.5;
    // The bias grows as the sun grazes the surface.
    vLight.z -= 0.0015 + 0.003 * (1.0 - max(facing, 0.0));
#endif
#ifdef TEXTURED
    vUv = aUv;
    vEmission = aEmission;
#else
    vAmbient.rgb += aEmission;
#endif
    // Fog by the depth along the view, which interpolates exactly across any triangle (the
    // distance does not: a wide ground plane would be fogged at its far corners throughout).
    vFogContact = vec2((dot(aPosition - uCamera, uViewDirection) - uFog.x) / (uFog.y - uFog.x),
                       aNormal.y > 0.6 ? 1.0 : mix(0.62, 1.0, smoothstep(0.0, 0.8, aPosition.y)));
    gl_Position = uViewProjection * world;
}
)";

inline constexpr const char* kMeshFragment = R"(
#ifdef SMOOTH
#define SHADE smooth
#else
#define SHADE flat
#endif
in vec2 vFogContact;
SHADE in vec4 vAmbient;
SHADE in vec3 vSun;
#ifdef SHADOWED
in vec3 vLight;
uniform sampler2DShadow uShadow;
#ifdef SOFT
uniform vec2 uShadowTexel;  // one texel of the map
#endif
#endif
#ifdef TEXTURED
in vec2 vUv;
flat in vec3 vEmission;
uniform sampler2D uTexture;
#endif
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
#ifdef SHADOWED
    // Each lookup is one compare with linear filtering (the sampler blends four depth tests);
    // the soft edge takes two of them across a texel's diagonal. Past the far side of the
    // sun's box nothing is shaded.
#ifdef SOFT
    float lit = 0.5 * (texture(uShadow, vLight + vec3(-uShadowTexel, 0.0)) +
                       texture(uShadow, vLight + vec3(uShadowTexel.x, uShadowTexel.y, 0.0)));
#else
    float lit = texture(uShadow, vLight);
#endif
    lit = vLight.z < 1.0 ? lit : 1.0;
#else
    float lit = 1.0;  // triangles no shadow can fall on
#endif
    vec3 color = (vAmbient.rgb + vSun * lit) * vFogContact.y;
    float alpha = vAmbient.a;
#ifdef TEXTURED
    vec4 t = texture(uTexture, vUv);
    color = color * t.rgb + vEmission;
    alpha *= t.a;
#endif
    float fog = clamp(vFogContact.x, 0.0, 1.0);
    fragColor = vec4(mix(color, uFogColor, fog * fog), alpha);
}
)";

// The sky behind everything: a colour per corner of horizontal strips across the screen, laid
// on the far plane where nothing else was drawn.
inline constexpr const char* kSkyVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec3 aColor;
out vec3 vColor;
void main() {
    vColor = aColor;
    gl_Position = vec4(aPosition, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFragment = R"(
in vec3 vColor;
out vec4 fragColor;
void main() {
    fragColor = vec4(vColor, 1.0);
}
)";

// Depth only, from the sun.
inline constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

inline constexpr const char* kDepthFragment = R"(
void main() {}
)";

// Unlit textured triangles: sprites, particles, trails, the interface and text. Built with TEXT
// (the texture's red channel is a distance field) or without (its colour multiplies), and with
// or without FOG: llvmpipe would run both sides of a branch.
inline constexpr const char* kFlatVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
#ifdef FOG
uniform vec3 uCamera;
uniform vec3 uViewDirection;
uniform vec2 uFog;
out float vFog;  // as the meshes': by the depth along the view
#endif
void main() {
    vUv = aUv;
    vColor = aColor;
#ifdef FOG
    vFog = (dot(aPosition - uCamera, uViewDirection) - uFog.x) / (uFog.y - uFog.x);
#endif
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

inline constexpr const char* kFlatFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
#ifdef FOG
in float vFog;
uniform vec3 uFogColor;
#endif
out vec4 fragColor;
void main() {
#ifdef TEXT
    float d = texture(uTexture, vUv).r;
    float w = max(fwidth(d) * 0.75, 1e-3);
    float fill = smoothstep(0.5 - w, 0.5 + w, d);
    // Light text carries a dark rim (about a twentieth of an em), so it reads over the world
    // and over bright panels alike.
    float light = step(0.55, dot(vColor.rgb, vec3(0.299, 0.587, 0.114)));
    float rim = smoothstep(0.26 - w, 0.26 + w, d) * light * 0.8;
    vec4 c = vec4(mix(vec3(0.1, 0.08, 0.12), vColor.rgb, fill), vColor.a * max(fill, rim));
#else
    vec4 c = texture(uTexture, vUv) * vColor;
#endif
#ifdef FOG
    float fog = clamp(vFog, 0.0, 1.0);
    c.rgb = mix(c.rgb, uFogColor, fog * fog);
#endif
    // Nothing here writes depth, so a transparent pixel blends to what is there: no discard
    // (which costs llvmpipe more than the blend it saves).
    fragColor = c;
}
)";

}  // namespace engine::gfx::shaders
