// Movie libraries and the library manager.
//
// Each movie has one library: the characters of its manifest, named by the
// manifest (the movie's file name when it gives none) and found by id or by
// name. A movie's library manager finds libraries by name or by the location
// they were loaded from: its own and those registered as referenced
// libraries, whose movies it keeps alive. The engine never loads a movie on
// its own: the shell creates and loads referenced movies (so that they get
// its script modules) and registers them; the load flag of `GetLibrary` is
// accepted for that interface and finds nothing more. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/string/bstring.h"
#include "molvo/character.h"
#include "molvo/counted.h"

namespace molvo {

class Movie;

class Library {
 public:
  Library(Movie* movie, BString name, BString location);
  ~Library();  // characters still held elsewhere lose their library
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  Movie* GetMovie() const { return movie_; }
  const BString& GetName() const { return name_; }
  // The path the movie was loaded from.
  const BString& GetLocation() const { return location_; }

  // False when the id or the name is taken.
  bool AddCharacter(Ref<BaseCharacter> character);
  // Null when the library has no such character.
  Ref<BaseCharacter> GetCharacter(std::int32_t id) const;
  Ref<BaseCharacter> GetCharacter(const BString& name) const;

 private:
  Movie* movie_;
  BString name_;
  BString location_;
  std::map<std::int32_t, Ref<BaseCharacter>> byId_;
};

class LibraryManager {
 public:
  explicit LibraryManager(Movie* owner) : owner_(owner) {}

  // The library named `nameOrLocation` (without regard to case) or loaded
  // from that location (a "file://" prefix and a query are ignored); null
  // when there is none.
  Library* GetLibrary(const BString& nameOrLocation, bool load) const;
  // Registers the library of another movie and keeps that movie alive;
  // false for null or one already registered.
  bool AddReferencedLibrary(Library* library);
  // Drops the referenced library loaded from `location`; false when none was.
  bool RemoveReferencedLibrary(const BString& location);
  std::size_t GetReferencedCount() const { return referenced_.size(); }

 private:
  Movie* owner_;
  std::vector<Ref<Movie>> referenced_;
};

// Whether two locations name the same movie file.
bool SameLocation(const BString& a, const BString& b);

}  // namespace molvo
