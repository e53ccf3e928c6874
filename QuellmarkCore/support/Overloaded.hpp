#pragma once
// A visitor made of several lambdas, for std::visit over the variants that stand for
// enumerations with payloads.

namespace quellmark {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace quellmark
