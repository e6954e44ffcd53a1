// The work-scheduling module: cacheable results, their priorities and the
// purger that keeps the cache within its limit, and the work that fills it.
namespace IgcWorkModule_ {
// Keeps the archive non-empty until the module's parts land.
[[maybe_unused]] int const Anchor = 0;
}  // namespace IgcWorkModule_
