// Everything generated schema code needs of the binding runtime.
#pragma once

#include "schemas/binding/DocumentBase.h"
#include "schemas/binding/EnumerationLiterals.h"
#include "schemas/binding/Exceptions.h"
#include "schemas/binding/Members.h"
#include "schemas/binding/Metadata.h"
#include "schemas/binding/NodeRef.h"
#include "schemas/binding/TypeBase.h"
#include "schemas/binding/Values.h"
