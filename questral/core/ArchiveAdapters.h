#pragma once
// The put-in road's archive interfaces over the real PFF and ZIP classes.

#include <memory>

#include "platform/Result.h"
#include "questral/core/PutIn.h"

namespace questral {

std::unique_ptr<GameArchive> NewPffArchive();
// The zip reader asks for a password through `passwords`. Each message it meets on the way (an
// unknown header, an entry it could not write) goes to `messages` as it arises, while the entry
// that met it is being read, unless the caller keeps them (keepMessages) to tell the failure
// once itself; without `messages` the failure alone tells what went wrong.
std::unique_ptr<ZipArchive> NewZipArchive(PasswordQuestion& passwords, platform::Reports* messages);
// The same through the run's services: their password question and their reports.
std::unique_ptr<ZipArchive> NewZipArchive(Services& services);
// A zip reader that tells of a damaged archive only through its failure (which names the
// file), never with a message box: for runs that log a bad file and go on to the next.
std::unique_ptr<ZipArchive> NewQuietZipArchive();

}  // namespace questral
