// A counted reference to a character of a movie library, found by library
// name and character id. Library generators hold their item, header and
// footer templates in these.
//
// Rules: `Set` with an empty library name or a negative id empties the
// reference; a lookup that finds nothing (no movie, no such library, no such
// character, or one that is not a `Character`) keeps what was held, and
// `SetByName` tells which of the two it was. The
// character stays alive while it is held, after its library has gone too.
// UI thread only.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/string/bstring.h"
#include "molvo/character.h"
#include "molvo/counted.h"
#include "molvo/deserializer.h"
#include "molvo/library.h"
#include "molvo/movie.h"
#include "molvo_base/types.h"

namespace molvo {

template <class Character>
class CharacterReference {
 public:
  CharacterReference() = default;
  virtual ~CharacterReference() = default;

  // True when the character was found and is now held.
  bool Set(Movie* movie, BString libraryName, std::int32_t characterId) {
    if (libraryName.length() == 0 || characterId < 0) {
      Clear();
      return false;
    }
    Library* library = FindLibrary(movie, libraryName);
    return library && Hold(library->GetCharacter(characterId)) == Lookup::Held;
  }

  enum class Lookup { Held, Missing, OtherType };
  // The character of that name; the names must not be empty.
  Lookup SetByName(Movie* movie, const BString& libraryName, const BString& characterName) {
    Library* library = FindLibrary(movie, libraryName);
    return library ? Hold(library->GetCharacter(characterName)) : Lookup::Missing;
  }

  void Clear() { m_Character = Ref<Character>(); }

  // Reads the child "CharacterReference" with its "LibraryName" and
  // "Value" and sets the reference from them; false when one is missing.
  virtual bool Load(const IDeserializerNode& node, Movie* movie) {
    const auto child = node.GetChild(HashName(u"CharacterReference"));
    if (!child) return false;
    auto libraryName = child->GetText(HashName(u"LibraryName"));
    const auto characterId = child->GetNumber(HashName(u"Value"));
    if (!libraryName || !characterId) return false;
    Set(movie, std::move(*libraryName), *characterId);
    return true;
  }

  Character* Get() const { return m_Character.get(); }
  explicit operator bool() const { return static_cast<bool>(m_Character); }

 private:
  static Library* FindLibrary(Movie* movie, const BString& libraryName) {
    return movie ? movie->GetLibraryManager()->GetLibrary(libraryName, false) : nullptr;
  }
  Lookup Hold(Ref<BaseCharacter> found) {
    if (!found) return Lookup::Missing;
    if (!found->TypeOf(Character::GetType())) return Lookup::OtherType;
    m_Character = Ref<Character>(static_cast<Character*>(found.get()));
    return Lookup::Held;
  }

  Ref<Character> m_Character;
};

}  // namespace molvo
