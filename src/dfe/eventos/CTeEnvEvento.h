// SPDX-License-Identifier: Apache-2.0
// TCTeEnvEvento: a chamada de envio do evento do CT-e (prestação de serviço em desacordo).
#pragma once

#include "dfe/eventos/EnvEvento.h"
