// The list generators of cities: engine lists over a collection of City (a
// city or country search result). They report no misuse.
#pragma once

#include "molvo/include/GeneratorInstance.h"
#include "services/weather/cities/city.h"

template <>
struct molvo::GeneratorTraits<Lumvik::Services::cities::City> : molvo::QuietGenerator {};

MOLVO_DECLARE_GENERATORS(Lumvik::Services::cities::City);
