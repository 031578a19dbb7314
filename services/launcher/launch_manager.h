// The launcher's managers: one process-wide LaunchManager per kind of launch
// item. A manager owns the list of its kind, rebuilds it with its builder
// each time a script asks for it (GetLaunchItems), hands it out as live
// collection views, and for the two editable kinds writes an edited item back
// to the registry (Update), telling listeners through OnUpdate.
//
// LICollection is a view of a manager's list by pointer: every view shows the
// current list, also after a later rebuild; its change events never fire.
// Views must not outlive their manager (managers live until process exit).
// The list keeps its items shared: an item handed out by ShareItem (what
// scripts get) stays valid when a rebuild drops it, and keeps the values it
// had then; an item the rebuild keeps is read again in place.
//
// Writes refuse what cannot be a source entry: a negative Index and texts of
// more than 260 characters answer false and write nothing (OnUpdate does not
// fire then). Everything here belongs to the UI thread; view reference counts
// are interlocked because the engine's list generators hold views too.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "foundation/collections/collection.h"
#include "foundation/script/event.h"
#include "foundation/string/bstring.h"
#include "molvo_base/debug.h"
#include "services/launcher/launch_item.h"
#include "services/launcher/lumvik_reader.h"
#include "services/launcher/program_folder_builder.h"
#include "services/launcher/registry_builders.h"

namespace Qor::Services::Launcher {

template <class X>
class LICollection final : public ICollection<X> {
 public:
  explicit LICollection(LaunchItemList<X>* items) : items_(items) {}

  std::int32_t GetCount() const override { return static_cast<std::int32_t>(items_->size()); }
  // A default item (no icon, empty texts, Index -1) at or past the end.
  X* GetItem(std::int32_t index) override {
    if (!Holds(index)) {
      outside_ = X();
      return &outside_;
    }
    return (*items_)[static_cast<std::size_t>(index)].get();
  }
  // The list's share of the item; a new default item at or past the end.
  std::shared_ptr<X> ShareItem(std::int32_t index) override {
    return Holds(index) ? (*items_)[static_cast<std::size_t>(index)] : std::make_shared<X>();
  }

 private:
  bool Holds(std::int32_t index) const { return index >= 0 && index < GetCount(); }

  LaunchItemList<X>* items_;
  X outside_;
};

template <class X>
using LICollectionPtr = boost::intrusive_ptr<ICollection<X>>;

// The longest text a source entry keeps.
inline constexpr std::int32_t kMaxEntryText = 260;

// Whether `item` can be a source entry: Index not negative, texts not too long.
bool IsWritableItem(const RegisteredProgramItem& item);

// Writes "Path", "DispName" and "IconPath" of `item` to HKLM <source>\<Index>
// (created when missing); false when the source key cannot be opened or the
// item is refused.
bool WriteLaunchItem(const char16_t* source, const RegisteredProgramItem& item);

// The program list's active index that scripts keep (-1 at first); the
// launcher itself never reads it.
std::int32_t GetActiveIndex();
void SetActiveIndex(std::int32_t index);

// Whether a builder kind has an editable source.
template <class XBuilder>
struct EditableSource {
  static constexpr const char16_t* source = nullptr;
};
template <>
struct EditableSource<ProgramBuilder> {
  static constexpr const char16_t* source = kProgramSource;
};
template <>
struct EditableSource<CompositeBuilder> {
  static constexpr const char16_t* source = kCompositeSource;
};

// A builder for a list that is never filled.
struct PhoneBuilder {
  bool operator()(LaunchItemList<PhoneItem>&) const { return true; }
};

template <class X, class XBuilder>
class LaunchManager : public calvane::event<void(std::int32_t)> {
 public:
  static LaunchManager& Instance() {
    static LaunchManager manager;
    return manager;
  }

  calvane::event<void(std::int32_t)>& OnUpdate() { return *this; }

  // Rebuilds the list and hands out a new view of it.
  LICollectionPtr<X> GetLaunchItems() {
    builder_(items_);
    return LICollectionPtr<X>(new LICollection<X>(&items_));
  }

  // Copies Name, Index and the paths into the first entry of the same Index
  // (when there is one; ReadOnly and the icon stay), writes the item back
  // whether or not it was listed, fires OnUpdate with its Index and answers
  // whether the write went through. The other kinds only report and fire.
  bool Update(const X& item) {
    if constexpr (EditableSource<XBuilder>::source != nullptr) {
      if (!IsWritableItem(item)) return false;
      for (const std::shared_ptr<X>& entry : items_) {
        if (entry->Index != item.Index) continue;
        entry->Name = item.Name;
        entry->Index = item.Index;
        entry->Path = item.Path;
        entry->IconPath = item.IconPath;
        break;
      }
      const bool written = WriteLaunchItem(EditableSource<XBuilder>::source, item);
      Invoke(item.Index);
      return written;
    } else {
      molvo::Debug::AssertFailure("!\"it should never happened.\"", "SourceAccess", 82);
      Invoke(item.Index);
      return false;
    }
  }

 private:
  LaunchManager() = default;

  XBuilder builder_;
  LaunchItemList<X> items_;
};

using ProgramManager = LaunchManager<ProgramItem, ProgramBuilder>;
using CompositeManager = LaunchManager<CompositeItem, CompositeBuilder>;
using OperatorManager = LaunchManager<OperatorItem, OperatorBuilder>;
using ProgramFolderManager = LaunchManager<ProgramFolderItem, ProgramFolderBuilder>;
using LumvikManager = LaunchManager<LumvikItem, LumvikBuilder>;
using PhoneManager = LaunchManager<PhoneItem, PhoneBuilder>;

}  // namespace Qor::Services::Launcher
