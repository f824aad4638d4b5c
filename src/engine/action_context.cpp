/*
 * Holds the one ActionContext that every caller of Context shares.
 */
#include "engine/action_context.h"

namespace zv {

ActionContext& Context() {
    static ActionContext context;
    return context;
}

}  // namespace zv
