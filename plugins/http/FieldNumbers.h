#pragma once

// The numbers by which callers name header fields (IVP_FieldBase::
// GetFieldByNumber and IProcessorSink::OnField).

#include "plugins/http/HttpText.h"

#include <string_view>

namespace vxhttp {

struct NumberedField {
    int number;
    std::string_view name;
};

inline constexpr NumberedField kNumberedFields[] = {
    {3, "Content-Length"},       {4, "Content-Type"},   {7, "Expires"},
    {8, "Last-Modified"},        {16, "Location"},      {45, "WWW-Authenticate"},
    {46, "Content-Disposition"}, {53, "Accept-Ranges"},
};

// The field name of a number, empty for a number without one.
inline std::string_view FieldName(int number) {
    for (const NumberedField& field : kNumberedFields)
        if (field.number == number)
            return field.name;
    return {};
}

// The number of a field name (any letter case), 0 for a name without one.
inline int FieldNumber(std::string_view name) {
    for (const NumberedField& field : kNumberedFields)
        if (SameName(field.name, name))
            return field.number;
    return 0;
}

} // namespace vxhttp
