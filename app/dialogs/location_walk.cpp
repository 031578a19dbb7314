#include "app/dialogs/location_walk.h"

namespace Lumvik {

namespace {

// Reads the parsed parameters of a location copy.
class ParameterView : public calvane::URL {
 public:
  explicit ParameterView(const calvane::URL& location) : URL(location) { EnsureParsed(); }
  const Parameters& Get() const { return m_parameters; }
};

}  // namespace

void AddMissingParameters(calvane::URL& location, const calvane::URL& defaults) {
  const ParameterView view(defaults);
  for (const auto& [key, value] : view.Get()) {
    if (!location.HasParameter(key)) location.SetParameter(key, value);
  }
}

}  // namespace Lumvik
