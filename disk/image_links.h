#pragma once
// The symbolic links of a software image, checked before a run copies or
// counts it: the copy and the folder compare follow links, so a link that
// leads back into a folder it lies in makes their walks endless (or 2^depth
// paths long), and a link that leads out of the image would put files of
// the host on every product volume.
#include <optional>
#include <string>
#include <string_view>

namespace disk {

// The reason the image folder (a host path) cannot be used, as a message
// for the operator naming the link ("... that makes a loop: LINK", "...
// that leads outside the image folder: LINK -> TARGET"); nullopt when every link in it, followed,
// stays inside the folder, leads somewhere, and no chain of folders and links comes back to a
// folder it passed through. Links that meet those rules are fine.
std::optional<std::string> SoftwareImageLinkFault(std::string_view imageFolder);

}  // namespace disk
