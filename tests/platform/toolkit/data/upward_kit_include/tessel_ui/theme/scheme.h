#pragma once
// The lowest folder, which the surfaces may include.
