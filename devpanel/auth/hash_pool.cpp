/*
 * Counts running and waiting jobs as one capacity (2 threads and 8 waiting give 10) and waits for
 * the jobs, which use its counter, before its members go.
 */
#include "auth/hash_pool.h"

HashPool::HashPool(int threads, int waiting) : _capacity(std::max(threads, 1) + std::max(waiting, 0))
{
    _pool.setMaxThreadCount(std::max(threads, 1));
}

HashPool::~HashPool()
{
    _pool.waitForDone();
}
