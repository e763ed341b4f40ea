#pragma once
// The error numbers of the old automation runtime, in one place: the style scripts compare
// Err.Number against them, add-ins and the archive class report them, and the error box shows
// them. Each owner keeps its own texts.

#include <cstdint>

namespace platform {

enum RuntimeError : int32_t {
    kErrInvalidCall = 5,
    kErrOverflow = 6,
    kErrOutOfMemory = 7,
    kErrSubscript = 9,
    kErrArrayFixed = 10,
    kErrDivisionByZero = 11,
    kErrTypeMismatch = 13,
    kErrOutOfStringSpace = 14,
    kErrOutOfStack = 28,
    kErrObjectNotSet = 91,
    kErrInvalidNull = 94,
    kErrCannotCreate = 429,
    kErrObjectRequired = 424,
    kErrNoMember = 438,
    kErrWrongArgs = 450,
    kErrNotCollection = 451,
    kErrUndefinedVariable = 500,
    kErrClassNotDefined = 506,
    kErrIllegalAssignment = 501,
    kErrPermissionDenied = 70,
    kErrSyntax = 1002,
    kErrExpectedColon = 1003,
    kErrExpectedLParen = 1005,
    kErrExpectedRParen = 1006,
    kErrExpectedIdentifier = 1010,
    kErrExpectedEquals = 1011,
    kErrExpectedIf = 1012,
    kErrExpectedTo = 1013,
    kErrExpectedEnd = 1014,
    kErrExpectedFunction = 1015,
    kErrExpectedSub = 1016,
    kErrExpectedThen = 1017,
    kErrExpectedWend = 1018,
    kErrExpectedLoop = 1019,
    kErrExpectedNext = 1020,
    kErrExpectedCase = 1021,
    kErrExpectedSelect = 1022,
    kErrExpectedExpression = 1023,
    kErrExpectedStatement = 1024,
    kErrExpectedEndOfStatement = 1025,
    kErrUnterminatedString = 1033,
    kErrInvalidCharacter = 1032,
    kErrInvalidExit = 1039,
    kErrNameRedefined = 1041,
    kErrParensOnSubCall = 1044,
    kErrExpectedClass = 1047,
    kErrExpectedProperty = 1050,
    kErrMultipleDefault = 1052,
    kErrInitializeArguments = 1053,
    kErrLetSetArguments = 1054,
    kErrExpectedWith = 1046,
    // The call ran past its time budget and was stopped.
    kErrTimeout = -2147467260,  // 0x80004004, "operation aborted"
    // Numbers of the runtime that the launcher's own objects report.
    kErrBadLibrary = 48,  // "Error in loading DLL"
    kErrFileNotFound = 53,
    kErrFileAlreadyExists = 58,  // a name taken by another file since it was looked at
    kErrFileAccess = 75,         // any other I/O failure
    kErrBadFormat = 321,         // "Invalid file format"
    kErrAutomation = 440,
    kErrNoEntry = 453,  // "Specified DLL function not found"
};

}  // namespace platform
