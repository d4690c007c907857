#pragma once

// The auth feature as other features use it.
#include "features/auth/data/auth_repo.h"
#include "features/auth/data/login_request.h"
#include "features/auth/data/register_request.h"
#include "features/auth/domain/sign_in_session.h"
#include "features/auth/domain/sign_in_validators.h"
