// The generators of XML nodes: lists over a collection of calvane::XmlNode.
// They report no misuse.
#pragma once

#include "foundation/xml/xml_node.h"
#include "molvo/include/GeneratorInstance.h"

template <>
struct molvo::GeneratorTraits<calvane::XmlNode> : molvo::QuietGenerator {};

MOLVO_DECLARE_GENERATORS(calvane::XmlNode);
