// Library generators: item generators whose entries are engine component
// list items showing a character of a movie library.
//
// A script makes one over a collection with the movie, the library name and
// the id of the item template, hands it to a list and fills each new (or
// reused) entry from its data item when `ItemCreated` fires. Optional header
// and footer templates add an entry before and after the data. A template
// that is not found leaves entries without content; nothing is reported.
// The script side owns a library generator. UI thread only.
#pragma once

#include <cstdint>

#include "foundation/binding/binding.h"
#include "molvo/include/CharacterReference.h"
#include "molvo/include/ListGenerator.h"

namespace molvo {

class ILibraryGenerator {
 public:
  virtual void SetHeaderCharacter(Movie* movie, BString libraryName, std::int32_t characterId) = 0;
  virtual void SetFooterCharacter(Movie* movie, BString libraryName, std::int32_t characterId) = 0;

 protected:
  ~ILibraryGenerator() = default;
};

using ClipCharacterReference = CharacterReference<ComponentClipCharacter>;

// A new component list item showing `clip` (null: no content), in the
// context of the host's item container (none without a host).
IListItem* MakeComponentListItem(const ClipCharacterReference& clip, IListHost* host);

template <class T>
class LibraryGenerator : public ItemGeneratorBase<T>, public ILibraryGenerator {
 public:
  LibraryGenerator(ICollection<T>* collection, Movie* movie, BString libraryName, std::int32_t characterId)
      : ItemGeneratorBase<T>(collection) {
    m_ItemCharacter.Set(movie, std::move(libraryName), characterId);
  }

  void SetHeaderCharacter(Movie* movie, BString libraryName, std::int32_t characterId) override {
    m_HeaderCharacter.Set(movie, std::move(libraryName), characterId);
  }
  void SetFooterCharacter(Movie* movie, BString libraryName, std::int32_t characterId) override {
    m_FooterCharacter.Set(movie, std::move(libraryName), characterId);
  }

  bool HasHeader() const override { return static_cast<bool>(m_HeaderCharacter); }
  bool HasFooter() const override { return static_cast<bool>(m_FooterCharacter); }

  calvane::SwigScriptObject GetScriptObject() override {
    return calvane::ScriptWatched(swigrt::TypeOf<LibraryGenerator>(), this, this->GetLifeToken());
  }

 protected:
  IListItem* CreateItem(T* /*data*/) override { return MakeComponentListItem(m_ItemCharacter, this->GetHost()); }
  IListItem* CreateHeaderItem() override { return MakeComponentListItem(m_HeaderCharacter, this->GetHost()); }
  IListItem* CreateFooterItem() override { return MakeComponentListItem(m_FooterCharacter, this->GetHost()); }

 private:
  ClipCharacterReference m_ItemCharacter;
  ClipCharacterReference m_HeaderCharacter;
  ClipCharacterReference m_FooterCharacter;
};

}  // namespace molvo
