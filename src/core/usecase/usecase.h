#pragma once

#include "core/error/result.h"

#include <QCoroTask>

// The empty parameter of use cases that take none.
struct NoParams {
    bool operator==(const NoParams&) const = default;
};

// A use case is one operation, called like a function: `co_await useCase(params)`.
template <typename Type, typename Params>
class UseCase {
public:
    virtual ~UseCase() = default;
    virtual QCoro::Task<Result<Type>> operator()(Params params) = 0;
};
