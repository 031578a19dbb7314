// The things the launcher lists for the user to start: registered programs,
// the user's program launcher, Start Menu shortcuts, the shell's own pages,
// the operator's programs and phone entries. Each kind is a LaunchItem with
// the fields its source gives; the builders (registry_builders.h,
// program_folder_builder.h, lumvik_reader.h) fill lists of them and the
// managers (launch_manager.h) own the lists.
//
// Items are values: a copy takes every field but the icon, so a copy starts
// without one. A default item has empty texts, Index -1 and no icon. Lists
// keep their items shared (LaunchItemList), so an item handed out (to a
// script) outlives the list's next rebuild with the values it last had, or
// those it is given later while the list still keeps it. Icons and launches
// belong to the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/script/script_object.h"
#include "foundation/string/bstring.h"
#include "molvo_base/image.h"

namespace molvo {
class Component;
}

namespace Qor::Services::Launcher {

using IconPtr = std::shared_ptr<molvo::Image>;

class LaunchItem : public std::enable_shared_from_this<LaunchItem> {
 public:
  LaunchItem() = default;
  LaunchItem(const LaunchItem& other)
      : std::enable_shared_from_this<LaunchItem>(), Name(other.Name), Index(other.Index) {}
  LaunchItem& operator=(const LaunchItem& other) {
    Name = other.Name;
    Index = other.Index;
    return *this;
  }
  virtual ~LaunchItem() = default;

  // Makes the icon when the item has one to make; false when it has none.
  virtual bool LoadIcon() = 0;
  // Starts the item for the user.
  virtual bool Launch() = 0;

  const IconPtr& GetIcon() const { return icon_; }
  void SetIcon(IconPtr icon) { icon_ = std::move(icon); }

  BString Name;
  std::int32_t Index = -1;

 protected:
  // The shell's icon of the file at `path` (none when the shell has none).
  void TakeShellIcon(const BString& path);

 private:
  IconPtr icon_;
};

// A program of a registry source: its file and an optional picture for its icon.
class RegisteredProgramItem : public LaunchItem {
 public:
  // The picture at IconPath, else the shell icon of Path.
  bool LoadIcon() override;
  // Opens Path (program_starter.h).
  bool Launch() override;

  BString Path;
  BString IconPath;
};

class ProgramItem : public RegisteredProgramItem {};
class OperatorItem : public RegisteredProgramItem {};

class CompositeItem : public RegisteredProgramItem {
 public:
  bool ReadOnly = false;
};

// A file of the Start Menu.
class ProgramFolderItem : public LaunchItem {
 public:
  ProgramFolderItem() = default;
  ProgramFolderItem(BString name, BString path) : Path(std::move(path)) { Name = std::move(name); }

  bool LoadIcon() override;
  bool Launch() override;

  BString Path;
};

// A page of the shell, shown through a component of its preview movie.
class LumvikItem : public LaunchItem {
 public:
  bool LoadIcon() override { return false; }
  // Asks the running shell to switch to the page (page_switch.h).
  bool Launch() override;
  // Shows the page's preview under `parent` through a new component that
  // the parent owns (laid out like the shell's page components); false for
  // a null parent or a preview component its movie does not have.
  bool Attach(molvo::Component* parent);

  BString PageName;
  BString ComponentName;
  BString LibraryName;
};

class PhoneItem : public LaunchItem {
 public:
  bool LoadIcon() override { return false; }
  bool Launch() override { return true; }
};

// A list of items of one kind as the builders fill it, each item shared.
template <class X>
using LaunchItemList = std::vector<std::shared_ptr<X>>;

}  // namespace Qor::Services::Launcher

// List generators hand items to script handlers as objects of their kind,
// holding a share of the item (items live in LaunchItemLists).
template <>
struct calvane::ScriptType<Qor::Services::Launcher::ProgramItem>
    : calvane::ScriptTypeSlot<Qor::Services::Launcher::ProgramItem> {};
template <>
struct calvane::ScriptType<Qor::Services::Launcher::CompositeItem>
    : calvane::ScriptTypeSlot<Qor::Services::Launcher::CompositeItem> {};
template <>
struct calvane::ScriptType<Qor::Services::Launcher::OperatorItem>
    : calvane::ScriptTypeSlot<Qor::Services::Launcher::OperatorItem> {};
template <>
struct calvane::ScriptType<Qor::Services::Launcher::ProgramFolderItem>
    : calvane::ScriptTypeSlot<Qor::Services::Launcher::ProgramFolderItem> {};
template <>
struct calvane::ScriptType<Qor::Services::Launcher::LumvikItem>
    : calvane::ScriptTypeSlot<Qor::Services::Launcher::LumvikItem> {};
template <>
struct calvane::ScriptType<Qor::Services::Launcher::PhoneItem>
    : calvane::ScriptTypeSlot<Qor::Services::Launcher::PhoneItem> {};
