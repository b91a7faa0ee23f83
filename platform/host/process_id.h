#pragma once
// The number of this process, for names that must differ between processes
// running side by side (a lock folder of their own).
namespace host {

long ProcessId();

}  // namespace host
