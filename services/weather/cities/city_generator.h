// The list generators of cities: engine lists over a collection of City (a
// city or country search result). They report misuse, like every generator
// whose item type does not say otherwise.
#pragma once

#include "molvo/include/GeneratorInstance.h"
#include "services/weather/cities/city.h"

MOLVO_DECLARE_GENERATORS(Lumvik::Services::cities::City);
