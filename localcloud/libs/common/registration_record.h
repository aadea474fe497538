// A record of the process-wide callback registrations that reach the
// stand-in libraries, for tests of a client's start-up order. When the
// environment variable VELCLOUD_REGISTRATION_RECORD names a file, every
// registering export appends its own export name to it as one line; the
// libraries of one process share the file, so it shows the order across
// them. Without the variable nothing is written.
#pragma once

namespace localcloud {

constexpr const char kRegistrationRecordVariable[] = "VELCLOUD_REGISTRATION_RECORD";

void RecordRegistration(const char* export_name);

}  // namespace localcloud
