// A page host without store, locale or movies: for reading page trees
// without an application (tests and the reader's fuzz target).
#pragma once

#include "app/pages/page_host.h"

class InertPageHost final : public Lumvik::IPageHost {
 public:
  Lumvik::Services::StorePtr GetStore() override { return nullptr; }
  BString LocalizeText(const BString& text) override { return text; }
  molvo::Ref<molvo::Movie> CreateReferencedMovie(const calvane::URL&) override { return {}; }
};
