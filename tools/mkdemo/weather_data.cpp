// Demo data of the weather: the demo mission's weather.def.
#include "datakit/weather_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddWeatherData(DemoFolder& demo) {
  demo.AddArchived("data\\scenarios\\demo\\demo\\weather.def", datakit::WeatherDefText(datakit::DemoWeather()));
}

}  // namespace kvz::mkdemo
