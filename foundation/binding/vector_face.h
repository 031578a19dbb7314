// The script face of a std::vector as scripts know it from SWIG's
// std_vector: size, max_size, empty, clear, push_back, pop_back, front, back,
// __getitem and __setitem. An empty vector or an index out of range (a
// negative one too) raises "SWIG_IndexError:in vector::<operation>()".
//
// Each module describes its vector with an access policy:
//   using Vector               the bound class
//   using Index                the integer type scripts give and get sizes in
//   using In                   the parameter push_back and __setitem take
//   static auto& Items(Vector&)        the std::vector behind the class
//   static auto Out(const element&)    what a script gets for an element
//                                      (a copy, or a Dependent of the vector)
//   static element Into(In)            what is stored for a script's value
//   static auto MaxSize(Vector&)       what max_size answers
// and adds the methods with DefineVectorMethods. UI thread, like every binding.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/binding/binding.h"
#include "foundation/binding/runtime.h"

namespace swigrt {

template <class Access>
struct VectorFace {
  using Vector = typename Access::Vector;
  using Index = typename Access::Index;
  using In = typename Access::In;

  [[noreturn]] static void IndexError(const char* operation) {
    throw ScriptError(std::string("SWIG_IndexError:in vector::") + operation + "()");
  }
  static std::size_t Checked(Vector& vector, Index index, const char* operation) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= Access::Items(vector).size()) IndexError(operation);
    return static_cast<std::size_t>(index);
  }
  static auto& NonEmpty(Vector& vector, const char* operation) {
    auto& items = Access::Items(vector);
    if (items.empty()) IndexError(operation);
    return items;
  }

  static Index Size(Vector& vector) { return static_cast<Index>(Access::Items(vector).size()); }
  static auto MaxSize(Vector& vector) { return Access::MaxSize(vector); }
  static bool Empty(Vector& vector) { return Access::Items(vector).empty(); }
  static void Clear(Vector& vector) { Access::Items(vector).clear(); }
  static void PushBack(Vector& vector, In value) { Access::Items(vector).push_back(Access::Into(value)); }
  static void PopBack(Vector& vector) { NonEmpty(vector, "pop_back").pop_back(); }
  static auto Front(Vector& vector) { return Access::Out(NonEmpty(vector, "front").front()); }
  static auto Back(Vector& vector) { return Access::Out(NonEmpty(vector, "back").back()); }
  static auto GetItem(Vector& vector, Index index) {
    return Access::Out(Access::Items(vector)[Checked(vector, index, "__getitem__")]);
  }
  static void SetItem(Vector& vector, Index index, In value) {
    Access::Items(vector)[Checked(vector, index, "__setitem__")] = Access::Into(value);
  }
};

template <class Access>
Class<typename Access::Vector>& DefineVectorMethods(Class<typename Access::Vector>& vectorClass) {
  using Face = VectorFace<Access>;
  return vectorClass.template Method<&Face::Size>("size")
      .template Method<&Face::MaxSize>("max_size")
      .template Method<&Face::Empty>("empty")
      .template Method<&Face::Clear>("clear")
      .template Method<&Face::PushBack>("push_back")
      .template Method<&Face::PopBack>("pop_back")
      .template Method<&Face::Front>("front")
      .template Method<&Face::Back>("back")
      .template Method<&Face::GetItem>("__getitem")
      .template Method<&Face::SetItem>("__setitem");
}

}  // namespace swigrt
