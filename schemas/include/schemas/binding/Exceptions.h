// Exceptions of the XML binding runtime. Generated schema code reports every
// failure by throwing one of these; callers catch at their boundary.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/WinTypes.h"

namespace ZRXmlBinding {

// Base of every binding exception. what() gives the message in UTF-8,
// message() the same text as wide text.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::wstring& message);
    const std::wstring& message() const noexcept { return m_message; }

private:
    std::wstring m_message;
};

// Absent attribute read, schema location without a root element.
class InvalidOperationException : public Exception {
public:
    using Exception::Exception;
};

// The document could not be parsed.
class DataSourceUnavailableException : public Exception {
public:
    using Exception::Exception;
};

// The document could not be created.
class DataTargetUnavailableException : public Exception {
public:
    using Exception::Exception;
};

// A text that does not convert to the requested value type.
class ConversionException : public Exception {
public:
    using Exception::Exception;
};

class StringParseException : public ConversionException {
public:
    using ConversionException::ConversionException;
};

class OutOfRangeException : public ConversionException {
public:
    using ConversionException::ConversionException;
};

// A failure of the document object model itself, carrying its result code:
// E_POINTER for any access through an empty object, E_FAIL or
// E_OUTOFMEMORY for a tree operation the DOM refused. Deliberately not an
// Exception: callers tell the two apart.
class ComError : public std::runtime_error {
public:
    explicit ComError(HRESULT code);
    HRESULT Error() const noexcept { return m_code; }

private:
    HRESULT m_code;
};

}  // namespace ZRXmlBinding
