#pragma once

// Registers every custom filter with the filter factory, in a fixed order: the kernels of
// CICustomFilter and CICustomFilterTwoImages, then the brush, colour temperature, shadows,
// highlights and clarity filters with their helper kernels. A kernel whose resource is
// missing is skipped. Runs once per process; later calls do nothing. Main thread, before any
// of these filters is asked for by name.
class CustomFilterRegistration
{
public:
    static void registerCustomFilters();
};
