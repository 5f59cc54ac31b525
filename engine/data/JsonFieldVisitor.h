/*
 * Carries one field list in either direction: from JSON into fields through a ReadState, or from
 * fields into JSON through a WriteState, chosen by the constructor. The caller moves through
 * fields, indices and structs with the Enter and Leave methods, and the Read and Write methods act
 * on the place reached. Each Write method stores into the node at the back of the write state's
 * stack, so a node must be there before the call.
 */
#pragma once
// The field visitor of scene and asset data: reads a field list from JSON (checking kinds,
// names, references and assets, and loading the assets named) and writes it back. Clone copies
// without it (engine/data/Clone.cpp). The loader's plumbing; components only see FieldVisitor.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/FieldVisitor.h"

namespace engine {

namespace detail {
// Declarations suffice because the header holds the states by pointer and reference, which spares
// includers their definitions.
struct ReadState;
struct WriteState;
}  // namespace detail

class JsonFieldVisitor final : public FieldVisitor {
  public:
    explicit JsonFieldVisitor(detail::ReadState& state);
    // The state is kept by raw pointer, so it must outlive the visitor.
    explicit JsonFieldVisitor(detail::WriteState& state);

    bool IsCloning() const override;
    void Fail(std::string_view fault) override;
    bool Failed() const override;

    bool ReadBool(bool& out) override;
    bool ReadSigned(int64_t& out, int64_t min, int64_t max) override;
    bool ReadUnsigned(uint64_t& out, uint64_t max) override;
    bool ReadNumber(double& out) override;
    bool ReadString(std::string& out) override;
    bool ReadFloats(float* out, int count) override;
    bool ReadColor(Color& out) override;
    bool ReadEnum(int64_t& out, EnumNameList names) override;
    bool ReadArray(size_t& count) override;
    void EnterIndex(size_t index) override;
    void LeaveIndex() override;
    bool EnterStruct() override;
    void LeaveStruct() override;
    bool ReadRef(bool wantsComponent, bool (*accepts)(const Component*), const char* typeName,
                 SceneObject*& obj, Component*& comp) override;
    bool ReadAsset(const AssetType& type, std::shared_ptr<void>& shared) override;
    void CheckCallName(const std::string& call) override;

    void WriteBool(bool value) override;
    void WriteSigned(int64_t value) override;
    void WriteUnsigned(uint64_t value) override;
    void WriteFloat(float value) override;
    void WriteDouble(double value) override;
    void WriteString(const std::string& value) override;
    void WriteFloats(const float* values, int count) override;
    void WriteColor(const Color& value) override;
    void WriteEnum(int64_t value, EnumNameList names) override;
    void WriteArray(size_t count) override;
    void WriteStructBegin() override;
    void WriteRef(const SceneObject* obj, const Component* comp) override;
    void WriteAsset(const AssetType& type, const std::shared_ptr<void>& shared) override;

  protected:
    bool EnterField(const char* name) override;
    void LeaveField() override;

  private:
    detail::ReadState* read_ = nullptr;
    // The Write methods dereference this without a test, so they may be called only on a visitor
    // built for writing.
    detail::WriteState* write_ = nullptr;
};

}  // namespace engine
