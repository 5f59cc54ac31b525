#pragma once
// Primitive meshes built in code, each of unit size like the MeshRenderer primitives: the cube
// (the bevelled cube, and the wedge's bounding box) 1 x 1 x 1 centred on the origin, sphere diameter 1,
// cylinder and capsule 2 tall and 1 across, cone 1 tall and 1 across, plane 10 x 10 on XZ facing +y, quad 1 x
// 1 on XY facing -z. Triangles wind counter-clockwise seen from outside (right-hand rule around the normal).

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::gfx {

struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};

// Where two faces of a solid meet at an angle: a silhouette where one faces the eye and the
// other does not.
struct Edge {
    float a[3], b[3];
    float n1[3], n2[3];  // the normals of the faces on either side
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<Edge> edges;  // of closed shapes only
};

// Empty for a name that is not a primitive. Round shapes have `segments` around (a multiple of
// four, at least eight), their spheres half as many rings from pole to pole.
MeshData BuildPrimitive(std::string_view name, int segments = 24);

}  // namespace engine::gfx
