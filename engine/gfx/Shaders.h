#pragma once
// GLSL 3.30 sources of the renderer's shaders.

namespace engine::gfx::shaders {

// Lit meshes, one instance per renderer: sun with shadow, sky and ground ambient, fog.
inline constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iUvTransform;
layout(location = 9) in vec4 iEmission;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vEmission;
out vec4 vLight;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    // Inverse-transpose of rotation times scale, without an inverse per vertex.
    vec3 s2 = vec3(dot(iModel0.xyz, iModel0.xyz), dot(iModel1.xyz, iModel1.xyz), dot(iModel2.xyz, iModel2.xyz));
    vNormal = mat3(model) * (aNormal / max(s2, vec3(1e-8)));
    vWorld = world.xyz;
    vUv = aUv * iUvTransform.zw + iUvTransform.xy;
    vColor = iColor;
    vEmission = iEmission.rgb;
    vLight = uLightViewProjection * world;
    gl_Position = uViewProjection * world;
}
)";

inline constexpr const char* kMeshFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vEmission;
in vec4 vLight;
uniform sampler2D uTexture;
uniform bool uTextured;  // false: skip the fetch of a plain white texture
uniform sampler2DShadow uShadow;
uniform vec3 uSunDirection;  // towards the sun
uniform vec3 uSunColor;
uniform vec3 uSkyColor;
uniform vec3 uGroundColor;
uniform vec3 uFogColor;
uniform vec2 uFog;  // start, end distance
uniform vec3 uCamera;
out vec4 fragColor;
void main() {
    vec4 base = uTextured ? texture(uTexture, vUv) * vColor : vColor;
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float sun = max(dot(n, uSunDirection), 0.0);
    vec3 l = vLight.xyz / vLight.w * 0.5 + 0.5;
    float lit = 1.0;
    if (sun > 0.0 && l.z < 1.0) {
        // One compare with linear filtering: the sampler blends four depth tests.
        lit = texture(uShadow, vec3(l.xy, l.z - (0.0015 + 0.003 * (1.0 - sun))));
    }
    vec3 ambient = mix(uGroundColor, uSkyColor, n.y * 0.5 + 0.5);
    vec3 color = base.rgb * (ambient + uSunColor * sun * lit) + vEmission;
    float fog = clamp((distance(vWorld, uCamera) - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
    fragColor = vec4(mix(color, uFogColor, fog * fog), base.a);
}
)";

// Depth only, from the sun.
inline constexpr const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
uniform mat4 uViewProjection;
void main() {
    gl_Position = uViewProjection * mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
}
)";

inline constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// Unlit textured triangles: sprites, particles, trails, the interface and text. Mode 1 reads
// the texture's red channel as a distance field (text), mode 0 multiplies its colour.
inline constexpr const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vUv = aUv;
    vColor = aColor;
    vWorld = aPosition;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

inline constexpr const char* kFlatFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTexture;
uniform int uMode;
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform vec3 uCamera;
uniform float uFogOn;
out vec4 fragColor;
void main() {
    vec4 c;
    if (uMode == 1) {
        float d = texture(uTexture, vUv).r;
        float w = max(fwidth(d) * 0.75, 1e-3);
        c = vec4(vColor.rgb, vColor.a * smoothstep(0.5 - w, 0.5 + w, d));
    } else {
        c = texture(uTexture, vUv) * vColor;
    }
    if (uFogOn > 0.0) {
        float fog = clamp((distance(vWorld, uCamera) - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
        c.rgb = mix(c.rgb, uFogColor, fog * fog);
    }
    if (c.a <= 0.002) discard;
    fragColor = c;
}
)";

}  // namespace engine::gfx::shaders
