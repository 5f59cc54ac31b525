/*
 * Holds the non-template parts of field visiting: readable type names, the field list and firing
 * of bound calls, and the visit of quaternions. BoundCall::Fields lists what BoundCalls::Invoke
 * later resolves to a behaviour and runs by name. A call whose behaviour is absent or destroyed is
 * skipped without a message.
 */
#include "engine/core/FieldVisitor.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"

namespace engine {

namespace detail {

const char* Demangle(const std::type_info& type) {
    static std::map<std::string, std::string> names;
    // Each type is demangled once; map entries do not move on later inserts, so the returned
    // pointer stays valid. On failure the raw type name is stored.
    auto it = names.find(type.name());
    if (it == names.end()) {
        int status = 0;
        char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
        it = names.emplace(type.name(), status == 0 && d ? d : type.name()).first;
        // The demangler returns malloc'd memory, so it is released with free, which accepts null.
        std::free(d);
    }
    return it->second.c_str();
}

}  // namespace detail

// ---- BoundCalls ----

void BoundCall::Fields(FieldVisitor& v) {
    v("target", target);
    v("call", call);
    v("argument", argument);
    v("find", find);
    // A call on a type found later has no target to check its name against now.
    if (v.IsReading() && find.empty()) v.CheckCallName(call);
}

void BoundCalls::Invoke() const {
    // A copy: a call may rebind or destroy the control that owns this list.
    const std::vector<BoundCall> snapshot = calls;
    for (const auto& c : snapshot) {
        Behaviour* b = c.target.Get();
        if (!b && !c.find.empty())
            if (World* world = World::CurrentOrNull())
                for (Behaviour* candidate : world->FindComponents<Behaviour>())
                    if (c.find == candidate->TypeName()) {
                        b = candidate;
                        break;
                    }
        if (!b || b->IsDestroyed()) continue;
        if (!b->CallByName(c.call, c.argument))
            Log::Warning("bound call: " + b->MessagePrefix() + "no named call \"" + c.call + "\"");
    }
}

void FieldTraits<Quat>::Visit(FieldVisitor& v, Quat& value) {
    if (v.IsCloning()) {
        // Kept as x, y, z, w, while Quat's constructor takes w first, hence f[3] leading on the
        // way back; skipping Euler angles keeps the copy exact.
        float f[4] = {value.x, value.y, value.z, value.w};
        if (v.IsWriting())
            v.WriteFloats(f, 4);
        else if (v.ReadFloats(f, 4))
            value = Quat(f[3], f[0], f[1], f[2]);
        return;
    }
    if (v.IsReading()) {
        float e[3];
        if (v.ReadFloats(e, 3)) value = EulerToQuat(Vec3(e[0], e[1], e[2]));
    } else {
        const Vec3 e = QuatToEuler(value);
        const float f[3] = {e.x, e.y, e.z};
        v.WriteFloats(f, 3);
    }
}

}  // namespace engine
